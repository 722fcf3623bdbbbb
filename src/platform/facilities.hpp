#pragma once

#include <memory>

#include "platform/browser/browser.hpp"
#include "platform/capture/screen_capture.hpp"
#include "platform/clipboard/clipboard.hpp"
#include "platform/hotkey/hotkey.hpp"
#include "platform/instance/single_instance.hpp"
#include "platform/notify/notifier.hpp"
#include "platform/tray/tray.hpp"

namespace lumastra::platform {

// The platform facilities the program uses, injected so that a test can hand in a recording
// fake where the real facility is out of reach.
struct Facilities {
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<Hotkey> hotkey;
  std::shared_ptr<ScreenCapture> screen_capture;
  std::shared_ptr<Browser> browser;
  std::shared_ptr<SingleInstance> single_instance;
  std::shared_ptr<Tray> tray;
};

// The real facilities of this platform.
Facilities native_facilities();

}  // namespace lumastra::platform
