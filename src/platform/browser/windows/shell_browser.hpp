#pragma once

#include "platform/browser/browser.hpp"

namespace lumastra::platform {

// The user's default browser, through the shell's "open" of the link.
class ShellBrowser final : public Browser {
 public:
  void open(const std::string& url) override;
};

}  // namespace lumastra::platform
