#include "base/local_time.hpp"

#include <sys/time.h>

namespace lumastra::platform {

LocalTime local_now() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  LocalTime time;
  const std::time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, &time.calendar);
  time.microsecond = static_cast<int>(now.tv_usec);
  return time;
}

}  // namespace lumastra::platform
