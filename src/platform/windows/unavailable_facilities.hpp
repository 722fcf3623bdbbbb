#pragma once

#include "platform/clipboard.hpp"
#include "platform/hotkey.hpp"
#include "platform/notifier.hpp"
#include "platform/screen_capture.hpp"

namespace lumastra::platform {

// Facilities that this build of the program does not have yet. Each answers the way the
// program falls back: the clipboard and the notifier say no (the toolkit's clipboard and a box
// take over), the hotkey and the capture throw with the reason.
class UnavailableClipboard final : public Clipboard {
 public:
  bool set_text(const std::string&) override { return false; }
};

class UnavailableNotifier final : public Notifier {
 public:
  bool notify(const std::string&, const std::string&, std::chrono::milliseconds) override {
    return false;
  }
};

class UnavailableHotkey final : public Hotkey {
 public:
  void listen_print_screen(std::function<void()>) override;
};

class UnavailableScreenCapture final : public ScreenCapture {
 public:
  image::Rgba capture() override;
};

}  // namespace lumastra::platform
