#include "upload/helper_client.hpp"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/module.hpp"
#include "upload/helper_protocol.hpp"

extern char** environ;

namespace lumastra::upload_helper {
namespace {

constexpr char kHelperEnded[] = "the upload helper ended";

const std::filesystem::path& helper_path() {
  static const std::filesystem::path path = platform::built_file(LUMASTRA_UPLOAD_HELPER);
  return path;
}

void reap_when_ended(pid_t pid) {
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<std::string> ca_file() {
  const char* value = std::getenv("SSL_CERT_FILE");
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The program's word on a file still being written, once it is ready.
std::string written_frame(const std::shared_future<void>& file_written) {
  std::string frame;
  try {
    file_written.get();
    append_field(frame, kWritten);
  } catch (...) {
    append_field(frame, kFailed);
  }
  return frame;
}

}  // namespace

HelperClient::~HelperClient() { stop(); }

// The helper's end of the socket becomes its standard input; ours stays out of every other
// child, so that the helper sees the end of its stream when we close it.
void HelperClient::start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot start the upload helper");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  std::string program = helper_path().string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    throw std::runtime_error("cannot start the upload helper " + program + ": " + std::strerror(error));
  }
  reap_when_ended(pid);
  socket_ = ends[0];
}

// The helper ends once it reads the end of its stream.
void HelperClient::stop() {
  if (socket_ < 0) return;
  ::close(socket_);
  socket_ = -1;
}

bool HelperClient::hand_over(const std::string& request) {
  try {
    send_all(socket_, request);
    if (read_byte(socket_) == kTaken) return true;
  } catch (const StreamEnded&) {
  } catch (...) {
    stop();
    throw;
  }
  stop();
  return false;
}

http::Exchange HelperClient::post_form(const http::FormPost& post) {
  const std::string request = encode_request(post, ca_file());
  if (socket_ >= 0 && hand_over(request)) return finish(post);
  // None yet, or the one we had ended (idle) just as the request went out and never saw it. A
  // new one that ends before taking the request has failed to start.
  start();
  if (!hand_over(request)) throw std::runtime_error(kHelperEnded);
  return finish(post);
}

// Past the helper's word, its end is the exchange's failure; the next call starts another.
http::Exchange HelperClient::finish(const http::FormPost& post) {
  try {
    if (post.file_written.valid()) send_all(socket_, written_frame(post.file_written));
    return read_reply(socket_, post.on_progress);
  } catch (const ExchangeRefused&) {
    throw;
  } catch (const std::exception&) {
    stop();
    http::Exchange failed;
    failed.error = kHelperEnded;
    failed.failure = http::Failure::cut_off;
    return failed;
  }
}

}  // namespace lumastra::upload_helper
