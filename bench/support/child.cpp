/*
 * Starts child processes with posix_spawnp, without a shell, and measures or reaps them. start()
 * sets the child's standard streams and working folder through a FileActions wrapper. It passes an
 * environment from environment_with(), which lays the Launch's extra entries over this process's
 * own. pointers() turns both string lists into the null-ended arrays that posix_spawnp takes.
 * run_measured() and wait_for_exit() work on start() or a PID it returned, and status_field()
 * reads a /proc status file line by line.
 */
#include "child.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "child_process.hpp"
#include "figures.hpp"

extern char** environ;

namespace bench {
namespace {

// Owns one posix_spawn_file_actions_t for the length of a start() call; copying is deleted so that
// the destroy in the destructor runs exactly once.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// An inherited entry is kept unless an extra entry begins with its name, taken up to and including
// its '='; the extras are then appended. With HOME=/a inherited and HOME=/b extra, only HOME=/b
// remains. An inherited entry without '=' gives npos + 1 = 0, an empty name that every extra
// starts with, so it is dropped whenever any extras exist.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : extra) replaced = replaced || added.starts_with(name);
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers point into `texts`, which must outlive the returned vector and must not be resized
// meanwhile; the trailing nullptr ends the array as spawn calls require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

pid_t start(const Launch& launch) {
  FileActions actions;
  // Only standard output can be kept, and it is truncated at each start; standard input and error
  // always go to /dev/null.
  const std::string output = launch.output.empty() ? "/dev/null" : launch.output.string();
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The chdir happens in the child before the program runs, so the bench's own working folder does
  // not change.
  if (!launch.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(actions.get(), launch.working_dir.c_str());
  // These copies are writable, which pointers() needs, and they live until posix_spawnp has
  // returned.
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> env = environment_with(launch.environment);
  pid_t pid = -1;
  const int failure =
      posix_spawnp(&pid, argv.at(0).c_str(), actions.get(), nullptr, pointers(argv).data(), pointers(env).data());
  // posix_spawnp reports failure through its return value, not errno, hence strerror(failure).
  if (failure != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failure));
  return pid;
}

Ended run_measured(const Launch& launch) {
  const auto begin = Clock::now();
  const pid_t pid = start(launch);
  int status = 0;
  rusage usage{};
  // The wait is retried when a signal interrupts it. wait4 also fills the rusage that max_rss_kb
  // is taken from.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  // A death by signal yields exit code -1, which is nonzero, so it throws like any failed exit.
  Ended ended{WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds_since(begin), usage.ru_maxrss};
  if (ended.exit_code != 0)
    throw std::runtime_error(launch.argv[0] + " failed (exit " + std::to_string(ended.exit_code) + ")");
  return ended;
}

int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  // If reap() gives no status by the deadline, the child is ended by its PID before the throw, so
  // it is not left running.
  if (const auto status = reap(pid, Clock::now() + limit)) return *status;
  end_process(pid);
  throw std::runtime_error("process " + std::to_string(pid) + " did not end in time");
}

std::optional<long> status_field(const std::filesystem::path& status, const std::string& field) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return std::nullopt;
}

}  // namespace bench
