#pragma once

#include "platform/browser/browser.hpp"

namespace lumastra::platform {

// The desktop's browser through xdg-open, started directly (no shell). xdg-open waits for the
// browser, so a thread of its own reaps it.
class XdgBrowser final : public Browser {
 public:
  void open(const std::string& url) override;
};

}  // namespace lumastra::platform
