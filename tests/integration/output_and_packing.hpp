#pragma once

// What a test reads of the program in its own process: the lines it prints while an action
// runs, and how a widget is packed.

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "console_lines.hpp"
#include "tk/widget.hpp"

inline std::string captured(const std::function<void()>& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

inline std::map<std::string, std::string> pack_info(const lumastra::tk::Widget& widget) {
  const auto words = widget.run_list({"pack", "info", widget});
  std::map<std::string, std::string> info;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) info[words[i]] = words[i + 1];
  return info;
}
