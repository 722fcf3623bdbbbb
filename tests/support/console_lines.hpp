#pragma once

// The lines a program printed, read as a test should: only the lines it is about.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Whether the printed lines hold `expected` as whole lines, in this order. Lines of other work (a
// timer's, another thread's) may come between them on a busy machine: a test checks only the
// lines it is about.
inline ::testing::AssertionResult prints_in_order(const std::string& output,
                                                  const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = lines_of(output);
  auto next = lines.begin();
  for (const std::string& line : expected) {
    next = std::find(next, lines.end(), line);
    if (next == lines.end()) return ::testing::AssertionFailure() << "no line \"" << line << "\" in order in:\n" << output;
    ++next;
  }
  return ::testing::AssertionSuccess();
}

// Whether no printed line holds any of `parts`.
inline ::testing::AssertionResult prints_no_line_with(const std::string& output,
                                                      const std::vector<std::string>& parts) {
  for (const std::string& line : lines_of(output))
    for (const std::string& part : parts)
      if (line.find(part) != std::string::npos)
        return ::testing::AssertionFailure() << "a line holds \"" << part << "\": " << line;
  return ::testing::AssertionSuccess();
}

// Records what the process writes to its standard output while the object lives, readable at any
// time: a line that another thread prints may come after the action that caused it.
class StdoutRecord {
 public:
  StdoutRecord() : file_(std::tmpfile()), saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutRecord() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  StdoutRecord(const StdoutRecord&) = delete;
  StdoutRecord& operator=(const StdoutRecord&) = delete;

  std::string text() const {
    std::fflush(stdout);
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(::fileno(file_), buffer, sizeof buffer, at);
      if (got <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

  // Whether a line holding `part` is printed within `limit`.
  bool wait_for_line_with(const std::string& part,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (prints_no_line_with(text(), {part})) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  std::FILE* file_;
  int saved_;
};
