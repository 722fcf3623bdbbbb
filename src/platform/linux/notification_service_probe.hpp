#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <mutex>

namespace lumastra::platform {

// Answers, with one short round trip to the session bus, whether a notification server is
// running right now. The bus connection is made on first use and made again after a
// failure, so a bus that comes or goes later is noticed. Safe from any thread.
class NotificationServiceProbe {
 public:
  bool available();

 private:
  bool ask_bus();

  std::mutex mutex_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IProxy> bus_;
};

}  // namespace lumastra::platform
