#pragma once

#include <windows.h>

#include "platform/clipboard/clipboard.hpp"

namespace lumastra::platform {

// The Win32 clipboard, opened on a hidden message-only window of the facility's own. Made and
// ended on one thread (the window belongs to it); set_text from any thread.
class Win32Clipboard final : public Clipboard {
 public:
  Win32Clipboard();
  ~Win32Clipboard() override;
  Win32Clipboard(const Win32Clipboard&) = delete;
  Win32Clipboard& operator=(const Win32Clipboard&) = delete;

  bool set_text(const std::string& utf8) override;

 private:
  bool open();
  HWND window_;
};

}  // namespace lumastra::platform
