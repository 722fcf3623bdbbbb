/*
 * Timing, formatting and scratch-folder helpers for the benches. report_goal() brings them
 * together by printing a measured figure, its goal and the current load on one flushed line.
 */
#include "figures.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace bench {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return seconds_since(start);
}

double median(std::vector<double> values) {
  if (values.empty()) throw std::invalid_argument("median of no values");
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // Sorts its own copy, taken by value. An odd count gives the middle value, and an even count
  // gives the mean of the two middle ones: {3,1,4,2} sorts to {1,2,3,4}, giving (2+3)/2 = 2.5.
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string ms(double seconds) {
  char text[32];
  // Below 0.1 s one decimal is kept: 0.0123 s gives "12.3 ms", while 0.25 s gives "250 ms".
  std::snprintf(text, sizeof text, seconds < 0.1 ? "%.1f ms" : "%.0f ms", seconds * 1000);
  return text;
}

std::string times(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f×", ratio);
  return text;
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one_minute;
  file >> one_minute;
  // Only the first field, the one-minute average, is read; an unreadable file gives "unknown".
  return one_minute.empty() ? "unknown" : one_minute;
}

void report_goal(const std::string& name, const std::string& measured, const std::string& goal, bool met) {
  std::printf("%s: %s, load %s (goal %s) %s\n", name.c_str(), measured.c_str(), load_average().c_str(), goal.c_str(),
              met ? "ok" : "short");
  std::fflush(stdout);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumastra-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder, so each TempDir gets a folder of
  // its own.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
