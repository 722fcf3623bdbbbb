#pragma once

#include <string>

namespace lumastra::platform {

// The desktop's web browser.
class Browser {
 public:
  virtual ~Browser() = default;
  // Opens `url` and returns at once; throws when the browser cannot be started.
  virtual void open(const std::string& url) = 0;
};

}  // namespace lumastra::platform
