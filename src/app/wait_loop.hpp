#pragma once

#include <string_view>

namespace lumastra {

// The last state of a program that has no window left to show: the UI thread sleeps a second
// and prints `line`, forever. Only the outside (or the tray's quit item) ends the process.
[[noreturn]] void wait_forever(std::string_view line);

}  // namespace lumastra
