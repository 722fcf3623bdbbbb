/*
 * Gives clipboard text to a thread that owns the X selection, when a display can be opened for it.
 */
#include "platform/linux/x11_clipboard.hpp"

#include "platform/linux/clipboard_owner_thread.hpp"

namespace lumastra::platform {

X11Clipboard::X11Clipboard(const std::string& display_name) {
  if (auto owner = SelectionOwner::open(display_name)) {
    owner_thread_ = std::make_unique<ClipboardOwnerThread>(std::move(owner));
  }
}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::set_text(const std::string& utf8) {
  // Without an owner thread, because the display did not open, every set_text call fails.
  return owner_thread_ && owner_thread_->set_text(utf8);
}

}  // namespace lumastra::platform
