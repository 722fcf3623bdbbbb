#include "platform/clipboard/linux/x11_clipboard.hpp"

#include "platform/clipboard/linux/clipboard_owner_thread.hpp"

namespace lumastra::platform {

X11Clipboard::X11Clipboard(const std::string& display_name) : display_name_(display_name) {}

X11Clipboard::~X11Clipboard() = default;

// Nothing starts with the facility: a thread running while Tk opens its display makes each
// character that Xlib reads from the compose tables take a stdio lock, which made the
// program's start to its main window about a third slower.
bool X11Clipboard::set_text(const std::string& utf8) {
  std::call_once(opened_, [this] {
    if (auto owner = SelectionOwner::open(display_name_)) {
      owner_thread_ = std::make_unique<ClipboardOwnerThread>(std::move(owner));
    }
  });
  return owner_thread_ && owner_thread_->set_text(utf8);
}

}  // namespace lumastra::platform
