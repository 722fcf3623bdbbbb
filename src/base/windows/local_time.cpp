/*
 * Fills a std::tm-based LocalTime from the Windows local clock, shifting year and month to tm's
 * counting.
 */
#include "base/local_time.hpp"

#include <windows.h>

namespace lumastra::platform {

LocalTime local_now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  LocalTime time;
  time.calendar.tm_year = now.wYear - 1900;
  time.calendar.tm_mon = now.wMonth - 1;
  time.calendar.tm_mday = now.wDay;
  time.calendar.tm_hour = now.wHour;
  time.calendar.tm_min = now.wMinute;
  time.calendar.tm_sec = now.wSecond;
  time.calendar.tm_wday = now.wDayOfWeek;
  // -1 says that daylight saving is not known here.
  time.calendar.tm_isdst = -1;
  // Milliseconds are what Windows' local clock gives.
  time.microsecond = now.wMilliseconds * 1000;
  return time;
}

}  // namespace lumastra::platform
