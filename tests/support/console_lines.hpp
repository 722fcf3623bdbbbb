#pragma once

// The lines a program printed, read as a test should: only the lines it is about.

#include <algorithm>
#include <sstream>
#include <string>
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
