#include <chrono>

#include "app/modern_image_uploader.hpp"
#include "tk/dialogs.hpp"
#include "tk/error.hpp"

namespace lumastra {

void ModernImageUploader::copy_to_clipboard(const std::string& text) {
  bool copied = false;
  try {
    copied = facilities_.clipboard && facilities_.clipboard->set_text(text);
    if (copied) show_notification("📋 Kopyalandı!", "Link panoya kopyalandı");
  } catch (const std::exception&) {
    copied = false;
  }
  if (copied) return;
  // Unguarded: without a main window the failure belongs to the caller.
  const tk::Widget window = root.root();
  window.clipboard_clear();
  window.clipboard_append(text);
  window.update();
  tk::message_box(window, tk::MessageKind::info, "Kopyalandı", "Link panoya kopyalandı");
}

void ModernImageUploader::show_notification(const std::string& title, const std::string& message) {
  using namespace std::chrono_literals;
  try {
    if (facilities_.notifier && facilities_.notifier->notify(title, message, 5000ms)) return;
  } catch (const std::exception&) {
  }
  tk::message_box(any_live_window(), tk::MessageKind::info, title, message);
}

// The box's window is looked up when the box is due: without a main window, a result window
// of its own or another root may still be there to hold it.
void ModernImageUploader::show_error_box(const std::string& text) {
  tk::message_box(any_live_window(), tk::MessageKind::error, "Hata", text);
}

// The main window when it lives, else any other root window of the process.
tk::Interp ModernImageUploader::any_live_window() const {
  if (root.alive()) return root;
  const std::vector<tk::Interp> live = tk::Interp::all();
  if (live.empty()) throw tk::Error("no window to show a message in");
  return live.front();
}

}  // namespace lumastra
