#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/clipboard/clipboard.hpp"

namespace lumastra::platform {

class ClipboardOwnerThread;

// The X11 CLIPBOARD, served from a thread of its own with its own display connection, so
// that the text stays on offer whatever the UI thread is doing. Both start with the first
// text. When the facility ends, or the process through end_process (base/process.hpp),
// a running clipboard manager is asked to keep the text.
class X11Clipboard final : public Clipboard {
 public:
  // An empty name means $DISPLAY. A display that cannot be opened at the first text leaves
  // the facility unavailable: set_text then returns false.
  explicit X11Clipboard(const std::string& display_name = {});
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Safe from any thread; waits about a second for the clipboard to be taken. A text given up
  // on is never put on the clipboard later.
  bool set_text(const std::string& utf8) override;

 private:
  const std::string display_name_;
  std::once_flag opened_;
  std::unique_ptr<ClipboardOwnerThread> owner_thread_;
};

}  // namespace lumastra::platform
