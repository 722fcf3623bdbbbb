/*
 * Formats a time as local "YYYYMMDD_HHMMSS" text, as the program's unique file names carry it.
 */
#include "time_stamp.hpp"

std::string stamp_at(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

std::string stamp_now() { return stamp_at(std::time(nullptr)); }
