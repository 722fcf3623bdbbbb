#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace lumastra {

// One console line on standard output, flushed at once so that a reader of a pipe sees it
// in order with the program's behaviour. Safe from any thread.
void log_line(std::string_view line);

// The multi-line diagnostic report of a failure on standard error: its kind, its message and
// the place that caught it.
std::string diagnostic_report(const std::exception& failure, std::string_view where);
void log_report(const std::exception& failure, std::string_view where);

}  // namespace lumastra
