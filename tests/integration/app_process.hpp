#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The program under test as a process of its own, started in a working folder of the test's,
// its standard output and error collected as they come. Ended by its PID when the object goes.
class AppProcess {
 public:
  // `executable` is the start path as given (a relative one is taken from `working_dir`);
  // `arguments` follow it on the command line.
  AppProcess(const std::filesystem::path& executable, const std::filesystem::path& working_dir,
             const std::vector<std::string>& arguments = {});
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string output() const;
  std::string errors() const;
  // Whether the standard output holds `text` within `limit`.
  bool wait_for_output(std::string_view text,
                       std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
  void signal(int number) const;
  // The exit status once the process has ended within `limit`; -1 for a death by signal.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  void collect(int out_fd, int err_fd);

  pid_t pid_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::string output_;
  std::string errors_;
  std::thread reader_;
};
