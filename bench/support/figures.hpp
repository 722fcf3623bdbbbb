#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What every benchmark program shares: medians, the goal line, a scratch folder.
namespace bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);
double seconds_of(const std::function<void()>& run);
double median(std::vector<double> values);
// "12.3 ms" from seconds.
std::string ms(double seconds);
// "0.42×"
std::string times(double ratio);

// The system's load average over the last minute, as /proc/loadavg gives it ("7.39"). The
// machine may be shared: every figure is read beside it.
std::string load_average();

// Prints "<name>: <measured>, load <load average> (goal <goal>) ok|short" on standard output at
// once; the driver counts these lines.
void report_goal(const std::string& name, const std::string& measured, const std::string& goal, bool met);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace bench
