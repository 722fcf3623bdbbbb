/*
 * Writes log lines and failure reports to the console under one mutex, so output from different
 * threads does not interleave. diagnostic_report gives the exception's demangled type and message,
 * then recurses into nested exceptions, each cause adding a "Caused by" section with the same
 * place.
 */
#include "log/log.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "base/console.hpp"

namespace lumastra {
namespace {

std::mutex console_mutex;

std::string type_name(const std::exception& failure) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status), &std::free);
  // When demangling fails, the mangled name from typeid is used instead.
  return status == 0 && name ? name.get() : typeid(failure).name();
}

void write_locked(std::FILE* stream, std::string_view text) {
  std::lock_guard lock(console_mutex);
  platform::write_console(stream, text);
}

}  // namespace

void log_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_locked(stdout, text);
}

std::string diagnostic_report(const std::exception& failure, std::string_view where) {
  std::string report = "Failure in " + std::string(where) + "\n";
  report += type_name(failure) + ": " + failure.what() + "\n";
  try {
    // This rethrows only a std::nested_exception's stored cause; for a plain exception nothing is
    // thrown and the report ends here.
    std::rethrow_if_nested(failure);
  } catch (const std::exception& cause) {
    report += "Caused by " + diagnostic_report(cause, where);
  } catch (...) {
    report += "Caused by an unknown failure\n";
  }
  return report;
}

void log_report(const std::exception& failure, std::string_view where) {
  write_locked(stderr, diagnostic_report(failure, where));
}

}  // namespace lumastra
