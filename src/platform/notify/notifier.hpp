#pragma once

#include <chrono>
#include <string>

namespace lumastra::platform {

// Desktop toast notifications.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Asks for a toast and returns at once; the toast is shown and removed elsewhere. False
  // when no notification service is available, decided quickly, so that the caller can fall
  // back to a box of its own.
  virtual bool notify(const std::string& title, const std::string& message,
                      std::chrono::milliseconds display_time) = 0;
};

}  // namespace lumastra::platform
