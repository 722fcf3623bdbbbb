// test_image_host: the host side of the upload exchange, over HTTPS on 127.0.0.1, for tests
// and benchmarks.
//
//   test_image_host --dir DIR [--port N] [--cert FILE --key FILE] [--certificate KIND]
//
// Makes its own CA and a server certificate for 127.0.0.1 and localhost (or uses --cert and
// --key) and writes the certificate clients must trust to DIR/ca.pem. KIND spoils the
// certificate made for clients' TLS checks: "expired", "other-name" (issued for
// other.invalid only) or "unknown-ca" (ca.pem holds an unrelated CA); "valid" is the default. Listens on port N
// (0, the default: any free port) and prints "PORT <n>" once it accepts connections.
//
//   POST /upload.php    a form with the file part "image": kept in DIR/uploads under the sent
//                       file name, answered {"success": true, "filename": <sent name>}
//   GET /uploads/<name> the file kept under that name
//   anything else       404
//
// Every request becomes one JSON line in DIR/requests.jsonl before it is answered.
//
// Standard input takes one JSON object a line that sets how uploads are answered from then
// on; each is acknowledged with "OK" once in force, or refused with "ERROR <reason>":
//   {"mode":"normal"}                     the answer above (the default)
//   {"mode":"normal","filename":"x.jpg"}  ...naming x.jpg instead, and keeping the file so
//   {"mode":"reply","status":201,"body":"...","content_type":"text/plain"}
//                                         that status and body verbatim; nothing is kept
//   {"mode":"hang"}                       reads the request and never answers; at the next
//                                         command or at the end the connection is dropped
//   {"mode":"close"}                      drops the connection once the image starts arriving
//   {"mode":"reset"}                      ...with a TCP reset instead of an orderly end
//   {"mode":"stall"}                      answers 200 and headers and the start of the body,
//                                         then sends nothing until the next command
//   {"mode":"flood","body_bytes":N}       answers 200 with a body of N bytes; without
//                                         "body_bytes", a chunked body that never ends
//   {"mode":"trickle","delay_ms":N}       sends the status line and then header bytes, one
//                                         every N ms, never ending the headers; at the next
//                                         command, at the end or when the peer goes, the
//                                         connection is dropped
//   "body_hex": "7b22..."                 (reply) the body as hex digits, for bytes that are not
//                                         UTF-8
//   "delay_ms": N                         (normal, reply) waits N ms before answering
//   "read_rate": B                        reads the body at about B bytes a second
//   "names_from": "b_"                    the mode answers only images whose file name starts
//                                         so, others as in normal mode (not for close, reset)
// Ends on SIGTERM or SIGINT; the end of standard input does not end it.

#include "behaviour.hpp"
#include "certificate.hpp"
#include "connection.hpp"
#include "request_log.hpp"
#include "routes.hpp"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace image_host;

struct Options {
  std::filesystem::path dir;
  int port = 0;
  std::optional<std::filesystem::path> cert;
  std::optional<std::filesystem::path> key;
  CertificateFault certificate = CertificateFault::none;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 == argc) throw std::invalid_argument(flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--dir")
      options.dir = value;
    else if (flag == "--port")
      options.port = std::stoi(value);
    else if (flag == "--cert")
      options.cert = value;
    else if (flag == "--key")
      options.key = value;
    else if (flag == "--certificate")
      options.certificate = parse_certificate_fault(value);
    else
      throw std::invalid_argument("unknown option " + flag);
  }
  if (options.dir.empty()) throw std::invalid_argument("--dir is required");
  if (options.cert.has_value() != options.key.has_value())
    throw std::invalid_argument("--cert and --key go together");
  return options;
}

// SIGTERM and SIGINT are read from a descriptor in the main loop; every thread inherits the
// mask, so no handler runs on a server thread.
int make_signal_fd() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A peer that vanished must fail the write, not end the host.
  signal(SIGPIPE, SIG_IGN);
  const int fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("signalfd failed");
  return fd;
}

void apply_command(const std::string& line, BehaviourControl& behaviour) {
  try {
    behaviour.set(parse_behaviour(nlohmann::json::parse(line)));
    std::cout << "OK" << std::endl;
  } catch (const std::exception& e) {
    std::cout << "ERROR " << e.what() << std::endl;
  }
}

// Returns once a stop signal arrives.
void read_commands(int signal_fd, BehaviourControl& behaviour) {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd, POLLIN, 0}};
  std::string pending;
  while (true) {
    if (poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      watched[0].fd = -1;  // standard input ended: go on serving
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) apply_command(line, behaviour);
    }
  }
}

int bind_loopback(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// PORT may be printed only once the accept loop runs: a stop before it would be lost.
bool wait_until_running(const httplib::Server& server, const std::atomic<bool>& ended) {
  while (!server.is_running()) {
    if (ended) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int run(const Options& options) {
  const int signal_fd = make_signal_fd();
  std::filesystem::create_directories(options.dir / "uploads");
  std::filesystem::create_directories(options.dir / "incoming");
  const Credentials credentials =
      options.cert ? load_credentials(*options.cert, *options.key)
                   : make_test_credentials(options.certificate);
  write_pem(*credentials.trust_anchor, options.dir / "ca.pem");

  RequestLog log(options.dir / "requests.jsonl");
  BehaviourControl behaviour;
  HostState host{options.dir, log, behaviour};
  httplib::SSLServer server(credentials.server_cert.get(), credentials.server_key.get());
  if (!server.is_valid()) throw std::runtime_error("the TLS set-up failed");
  server.set_tcp_nodelay(true);
  // cpp-httplib's default adds SO_REUSEPORT, which lets a second host share a port.
  server.set_socket_options([](int socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  // A client may send a whole bulk over one connection.
  server.set_keep_alive_max_count(100000);
  // Hung requests each hold a worker; leave room for the others.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  install_routes(server, host);

  const int port = bind_loopback(server, options.port);
  if (port < 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
  std::atomic<bool> ended{false};
  std::thread serving([&server, &ended] {
    server.listen_after_bind();
    ended = true;
  });
  if (!wait_until_running(server, ended)) {
    serving.join();
    throw std::runtime_error("the server did not start");
  }
  std::cout << "PORT " << port << std::endl;

  read_commands(signal_fd, behaviour);
  behaviour.stop();
  server.stop();
  drop_all_connections(port);
  serving.join();
  close(signal_fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parse_options(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "test_image_host: " << e.what() << '\n';
    return 1;
  }
}
