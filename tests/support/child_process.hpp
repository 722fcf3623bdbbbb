#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A program started with posix_spawn (PATH search, no shell) and ended by its PID: SIGTERM
// when the object goes, SIGKILL if it lingers. Its standard input receives `input` and is
// then closed; its output goes to /dev/null, as does the standard error of every command
// started here.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& input = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended by itself within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Waits for the child `pid` to end until `deadline`: its exit status, -1 for a death by
// signal or a process that is not a child of ours, none while it still runs.
std::optional<int> reap(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Ends the child `pid`: SIGTERM, then SIGKILL if it lingers past `grace`; reaps it either way.
// Its exit status when it exited by itself, else -1. No pid (0 or less) is left alone.
int end_process(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

// The children of `parent` as /proc lists them, ended ones not yet reaped included.
std::vector<pid_t> child_processes(pid_t parent);

// The process's name as /proc gives it (its executable's, cut to 15 bytes); empty when gone.
std::string process_name(pid_t pid);

// Whether the process is gone, or ended and waiting for whoever took it over to reap it.
bool process_ended(pid_t pid);

struct CommandResult {
  int exit_code;  // -1 when the command did not end in time and was killed
  std::string output;
};

// Runs a command to its end and collects its standard output (standard input is empty).
CommandResult run_command(const std::vector<std::string>& argv,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

// Calls `done` every 50 ms until it holds or `limit` passes; returns its last answer.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
