/*
 * Starts the program under test with posix_spawn, its stdin on /dev/null and its stdout and stderr
 * on two pipes. A reader thread drains both pipes into output_ and errors_ under mutex_, while
 * output(), errors() and wait_for_output read those strings from the test's thread. The exit
 * status is reaped once and kept in status_. The destructor ends a process not yet reaped, then
 * joins the reader, which returns once both pipes have closed.
 */
#include "app_process.hpp"

#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

AppProcess::AppProcess(const std::filesystem::path& executable,
                       const std::filesystem::path& working_dir,
                       const std::vector<std::string>& arguments) {
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the pipe ends out of the child except for the copies dup2 makes as its
  // standard streams.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The child changes folder before exec, so a relative executable is found from working_dir.
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  std::string program = executable.string();
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends; if it kept them, the pipes would stay open after the child
  // ended and the reader would never see end of file.
  close(out[1]);
  close(err[1]);
  if (error != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + program);
  }
  reader_ = std::thread([this, out_fd = out[0], err_fd = err[0]] { collect(out_fd, err_fd); });
}

AppProcess::~AppProcess() {
  // The process is ended first, since join waits for a reader that returns only when the child's
  // pipes close.
  if (!status_) end_process(pid_);
  reader_.join();
}

// Reads both streams until the process has closed them, which it does by ending.
void AppProcess::collect(int out_fd, int err_fd) {
  pollfd streams[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0 && poll(streams, 2, -1) > 0) {
    for (pollfd& stream : streams) {
      if (stream.fd < 0 || stream.revents == 0) continue;
      const ssize_t got = read(stream.fd, buffer, sizeof buffer);
      // End of file or a read error closes that stream. A hangup reported by poll also lands here,
      // because read then returns 0.
      if (got <= 0) {
        close(stream.fd);
        stream.fd = -1;
        --open_streams;
        continue;
      }
      std::lock_guard lock(mutex_);
      (stream.fd == out_fd ? output_ : errors_).append(buffer, static_cast<std::size_t>(got));
    }
  }
}

std::string AppProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string AppProcess::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

bool AppProcess::wait_for_output(std::string_view text, std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (output().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void AppProcess::signal(int number) const { kill(pid_, number); }

std::optional<int> AppProcess::wait_for_exit(std::chrono::milliseconds limit) {
  // The status is reaped once; a later call returns the kept status instead of waiting again on a
  // PID already collected.
  if (!status_) status_ = reap(pid_, Clock::now() + limit);
  return status_;
}
