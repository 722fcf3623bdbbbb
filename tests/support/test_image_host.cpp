/*
 * Runs the image host as a child process and talks to it. The constructor makes a temporary
 * directory and spawns the program with one end of a Unix socket pair as both its input and its
 * output, then waits for a "PORT n" line. set_behaviour sends one JSON line per command and needs
 * "OK" back. read_line keeps unread bytes in received_, so text after a newline is saved for the
 * next call. requests parses the host's JSONL log with exact file names restored from hex, and
 * stored_file reads an upload by its storage name. stop ends the process and closes the channel;
 * the destructor also deletes the directory.
 */
#include "test_image_host.hpp"

#include "child_process.hpp"
#include "form_filename.hpp"

#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto start_limit = 20s;
constexpr auto answer_limit = 10s;
constexpr auto stop_limit = 10s;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test image host: " + what);
}

fs::path make_temp_dir() {
  // mkdtemp replaces the XXXXXX in place and creates the directory.
  std::string pattern = (fs::temp_directory_path() / "lumastra-image-host-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail(std::string("mkdtemp: ") + std::strerror(errno));
  return pattern;
}

// Starts the host with `channel` as its standard input and output, and default signal
// handling whatever the test process set up. Returns 0 or an error number.
int spawn_host(const fs::path& dir, std::string certificate, int channel, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets one socket as both descriptors; dup2 drops the close-on-exec flag the pair was
  // made with, so only these copies survive the exec.
  posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, channel, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  // The mask is copied here while still empty, so the child starts with no signals blocked; the
  // signals added below only get their default actions back.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = TEST_IMAGE_HOST_PATH, dir_flag = "--dir", dir_text = dir.string();
  std::string certificate_flag = "--certificate";
  // posix_spawn needs mutable char*, hence the local string copies.
  char* argv[] = {program.data(),          dir_flag.data(),    dir_text.data(),
                  certificate_flag.data(), certificate.data(), nullptr};
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Reads two digits per byte, so "c3b6" gives the bytes 0xC3 0xB6; a trailing odd digit is ignored,
// and std::stoi throws on a non-hex pair.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// JSON text cannot carry invalid UTF-8, so the log gives file names as hex as well.
void restore_exact_filename(nlohmann::json& part) {
  if (part.is_object() && part.contains("filename_hex"))
    part["filename"] = from_hex(part["filename_hex"].get<std::string>());
}

}  // namespace

TestImageHost::TestImageHost(const std::string& certificate) : dir_(make_temp_dir()) {
  try {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
      fail(std::string("socketpair: ") + std::strerror(errno));
    // The parent keeps one end and closes the child's, so reads see end-of-file once the host
    // exits.
    channel_ = channel[0];
    const int error = spawn_host(dir_, certificate, channel[1], pid_);
    close(channel[1]);
    if (error != 0) {
      // No process was started, so stop must not wait for one.
      pid_ = -1;
      fail(std::string("cannot start " TEST_IMAGE_HOST_PATH ": ") + std::strerror(error));
    }
    const std::string line = read_line(start_limit);
    if (line.rfind("PORT ", 0) != 0) fail("expected a PORT line, got \"" + line + "\"");
    // For example, "PORT 8443" gives 8443.
    port_ = std::stoi(line.substr(5));
  } catch (...) {
    stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    throw;
  }
}

TestImageHost::~TestImageHost() {
  stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string TestImageHost::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string TestImageHost::upload_endpoint() const { return base_url() + "/upload.php"; }

std::string TestImageHost::ca_file() const { return (dir_ / "ca.pem").string(); }

void TestImageHost::set_behaviour(const nlohmann::json& behaviour) {
  const std::string line = behaviour.dump() + "\n";
  // MSG_NOSIGNAL turns writing to an ended host into an error instead of SIGPIPE; a short send
  // also counts as a failure.
  if (send(channel_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    fail(std::string("cannot send a command: ") + std::strerror(errno));
  const std::string answer = read_line(answer_limit);
  if (answer != "OK") fail("refused " + behaviour.dump() + ": " + answer);
}

std::vector<nlohmann::json> TestImageHost::requests() const {
  std::vector<nlohmann::json> entries;
  std::ifstream log(dir_ / "requests.jsonl");
  for (std::string line; std::getline(log, line);) {
    nlohmann::json entry = nlohmann::json::parse(line);
    // Log entries may carry a single "file" part, a "files" array, or both.
    if (entry.contains("file")) restore_exact_filename(entry["file"]);
    if (entry.contains("files"))
      for (nlohmann::json& part : entry["files"]) restore_exact_filename(part);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::string> TestImageHost::stored_file(const std::string& name) const {
  const fs::path file = dir_ / "uploads" / image_host::storage_name(name);
  std::ifstream in(file, std::ios::binary);
  // A missing file and a file that cannot be opened both give nullopt.
  if (!fs::is_regular_file(file) || !in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

int TestImageHost::stop() {
  // pid_ becomes -1 afterwards, so later calls return the stored exit status without touching the
  // process again.
  if (pid_ >= 0) exit_status_ = end_process(pid_, stop_limit);
  pid_ = -1;
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
  return exit_status_;
}

std::string TestImageHost::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (auto end = received_.find('\n'); end == std::string::npos; end = received_.find('\n')) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{channel_, POLLIN, 0};
    // With no time left, this counts as a time-out without polling.
    const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    // An interrupted poll is retried with the remaining time worked out again.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0)
      fail("no answer within " + std::to_string(limit.count()) + " ms (received \"" + received_ +
           "\")");
    char buffer[512];
    const ssize_t n = read(channel_, buffer, sizeof buffer);
    // Zero bytes means the host closed its end of the channel.
    if (n <= 0) fail("the host ended (received \"" + received_ + "\")");
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  const auto end = received_.find('\n');
  std::string line = received_.substr(0, end);
  // The newline is dropped and the rest kept: "OK\nPO" returns "OK" and leaves "PO" for the next
  // call.
  received_.erase(0, end + 1);
  return line;
}
