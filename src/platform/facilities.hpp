#pragma once

#include <memory>

#include "platform/clipboard.hpp"
#include "platform/notifier.hpp"

namespace lumastra::platform {

// The platform facilities the program uses, injected so that a test can hand in a recording
// fake where the real facility is out of reach.
struct Facilities {
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Notifier> notifier;
};

// The real facilities of this platform.
Facilities native_facilities();

}  // namespace lumastra::platform
