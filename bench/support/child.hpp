#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Peer programs and our own, started without a shell and ended by their PID.
namespace bench {

struct Launch {
  Launch(std::vector<std::string> command, std::filesystem::path folder = {}, std::filesystem::path output_file = {},
         std::vector<std::string> extra_environment = {})
      : argv(std::move(command)),
        working_dir(std::move(folder)),
        output(std::move(output_file)),
        environment(std::move(extra_environment)) {}

  std::vector<std::string> argv;         // argv[0] is looked up on PATH
  std::filesystem::path working_dir;     // empty: ours
  std::filesystem::path output;          // standard output goes here; empty: /dev/null
  std::vector<std::string> environment;  // "NAME=value" set on top of ours
};

pid_t start(const Launch& launch);

struct Ended {
  int exit_code = -1;  // -1 for a death by signal
  double seconds = 0;  // from start to end
  long max_rss_kb = 0;
};

// Starts the program, waits for its end and measures it; throws unless it exited with 0.
Ended run_measured(const Launch& launch);

// Reaps a child that ends by itself; throws if it takes longer than `limit`, having ended it.
// Ending a child early is end_process() of the tests' child_process.hpp.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// A number field of a process's or thread's status file (/proc/PID/status), such as "VmRSS"
// (kB) or "voluntary_ctxt_switches"; none when the file or the field is absent (an ended
// process not yet reaped has no VmRSS).
std::optional<long> status_field(const std::filesystem::path& status, const std::string& field);

}  // namespace bench
