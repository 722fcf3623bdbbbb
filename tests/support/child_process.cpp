/*
 * Starts commands with posix_spawnp, feeds or collects their standard streams through pipes and
 * /dev/null, and waits for or ends them against steady-clock deadlines. ChildProcess and
 * run_command both go through spawn, and both fall back on end_process when the child outlives
 * them; reap is the one polling loop that turns waitpid into an exit status. The /proc readers
 * find a process's children, name and state without being its parent, so a test can watch
 * processes that are not its own children. Pipe ends are opened close-on-exec so they reach a
 * spawned program only through the dup2 actions.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Declared here so that posix_spawnp hands the test process's own environment to each command
// unchanged.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Spawns argv with the given descriptors as its standard input and output; its chatter on
// standard error (warnings of peers that miss parts of a full desktop) is dropped.
pid_t spawn(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd) {
  std::vector<char*> args;
  // posix_spawnp wants a null-terminated array of char*, hence the const_cast and the trailing
  // nullptr; the pointers stay valid while argv lives, which covers the call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies at 0 and 1, so the O_CLOEXEC descriptors passed in
  // still reach the program.
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number instead of setting errno,
  // so the check compares with 0.
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int open_null(int flags) {
  const int fd = open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open /dev/null");
  return fd;
}

}  // namespace

// Polls waitpid with WNOHANG every 5 ms so a deadline can end the wait; waitpid gives 0 while the
// child runs. A child ended by SIGKILL gives ended == pid but WIFEXITED false, hence -1; a pid
// that is not our child makes waitpid fail, also -1.
std::optional<int> reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0) return -1;
    // The deadline is checked only after a waitpid, so a child that has already ended is reaped
    // even with a deadline in the past.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// What /proc/PID/stat holds after "pid (name) ", which may itself hold spaces and parentheses:
// the state first, then the parent's pid. Empty when the process is gone.
std::string stat_after_name(const std::filesystem::path& process) {
  std::ifstream stat(process / "stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The last ')' ends the name because no later field holds one: "12 (a) b) S 1" gives " S 1".
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos ? std::string() : line.substr(name_end + 1);
}

}  // namespace

std::vector<pid_t> child_processes(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  // The error_code form keeps an unreadable /proc from throwing here; a process that ends before
  // its stat is read gives an empty string, the extraction fails and it is skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries are processes; /proc also holds names such as "self" and "sys".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream rest(stat_after_name(entry.path()));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

std::string process_name(pid_t pid) {
  // comm ends with a newline, which getline drops; a missing file leaves the name empty.
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool process_ended(pid_t pid) {
  std::istringstream rest(stat_after_name("/proc/" + std::to_string(pid)));
  std::string state;
  // A stat that cannot be read means the process is gone entirely; state "Z" means ended but not
  // yet reaped.
  return !(rest >> state) || state == "Z";
}

int end_process(pid_t pid, std::chrono::milliseconds grace) {
  // kill() takes 0 and -1 for whole process groups.
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  // For a pid that is not our child, reap returns -1 at once, so SIGKILL is never sent to it.
  if (const auto status = reap(pid, Clock::now() + grace)) return *status;
  kill(pid, SIGKILL);
  // Blocking wait: after SIGKILL the child ends promptly, and reaping it leaves no zombie.
  waitpid(pid, nullptr, 0);
  return -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& input) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int out = open_null(O_WRONLY);
  try {
    // If spawn throws, all three descriptors are still ours and are closed before rethrowing.
    pid_ = spawn(argv, in[0], out);
  } catch (...) {
    close(in[0]);
    close(in[1]);
    close(out);
    throw;
  }
  close(in[0]);
  close(out);
  // Our inputs are small enough for the pipe's buffer.
  [[maybe_unused]] const auto written = write(in[1], input.data(), input.size());
  // Closing our last write end gives the program end of file once it has read the input.
  close(in[1]);
}

ChildProcess::~ChildProcess() {
  // A stored status means wait_for_exit already reaped the process; otherwise it is still ours to
  // end and reap.
  if (!status_) end_process(pid_);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
  // The status is kept once reaped, since a second waitpid on the same pid would fail; a timeout
  // leaves it empty so a later call waits again.
  if (!status_) status_ = reap(pid_, Clock::now() + limit);
  return status_;
}

CommandResult run_command(const std::vector<std::string>& argv,
                          std::chrono::milliseconds limit) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int in = open_null(O_RDONLY);
  const pid_t pid = spawn(argv, in, out[1]);
  close(in);
  close(out[1]);

  // One deadline bounds both reading and reaping: a command that stays silent for the whole 20 s
  // limit ends the poll, reap then finds the deadline gone, end_process sends SIGTERM with its 5 s
  // grace, and exit_code stays -1.
  const auto deadline = Clock::now() + limit;
  CommandResult result{-1, {}};
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{out[0], POLLIN, 0};
    // poll gives 0 on timeout; read below gives 0 once every holder of the write end, the
    // command's own children included, has closed it.
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  // Closing the read end before reaping makes a command still writing get SIGPIPE or EPIPE rather
  // than block on a full pipe.
  close(out[0]);
  if (const auto status = reap(pid, deadline)) {
    result.exit_code = *status;
  } else {
    end_process(pid);
  }
  return result;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // A condition already true returns at once without sleeping; after the deadline no further call
  // is made.
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}
