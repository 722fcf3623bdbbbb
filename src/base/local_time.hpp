#pragma once

#include <ctime>

namespace lumastra::platform {

// A local wall-clock reading with its microseconds, the source of every time stamp in names.
struct LocalTime {
  std::tm calendar{};
  int microsecond = 0;
};

LocalTime local_now();

}  // namespace lumastra::platform
