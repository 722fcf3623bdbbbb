#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumastra::platform {

// One argument quoted so that a Windows program's start-up code (CommandLineToArgvW and the C
// runtime alike) reads it back whole and unchanged: blanks, quotes and backslashes included.
std::wstring quote_argument(std::wstring_view argument);

// The command line made of a program and its arguments, each quoted.
std::wstring command_line(const std::vector<std::wstring>& words);

}  // namespace lumastra::platform
