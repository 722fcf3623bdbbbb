#include "feedback/feedback.hpp"

#include <chrono>

#include "log/log.hpp"
#include "tk/dialogs.hpp"
#include "tk/widget.hpp"

namespace lumastra {

void Feedback::copy_to_clipboard(const std::string& text) {
  context_.ui.assert_current();
  bool copied = false;
  try {
    copied = context_.facilities.clipboard && context_.facilities.clipboard->set_text(text);
    if (copied) show_notification("📋 Kopyalandı!", "Link panoya kopyalandı");
  } catch (const std::exception& failure) {
    log_report(failure, "copying the link to the clipboard");
    copied = false;
  }
  if (copied) return;
  // Unguarded: without a main window the failure belongs to the caller.
  const tk::Widget window = context_.root.root();
  window.clipboard_clear();
  window.clipboard_append(text);
  window.update();
  tk::message_box(window, tk::MessageKind::info, "Kopyalandı", "Link panoya kopyalandı");
}

void Feedback::show_notification(const std::string& title, const std::string& message) {
  using namespace std::chrono_literals;
  context_.ui.assert_current();
  try {
    if (context_.facilities.notifier && context_.facilities.notifier->notify(title, message, 5000ms)) return;
  } catch (const std::exception& failure) {
    log_report(failure, "the notification");
  }
  show_info_box(title, message);
}

// The box's window is looked up when the box is due: without a main window, a result window
// of its own or another root may still be there to hold it.
void Feedback::show_error_box(const std::string& text) {
  tk::message_box(context_.any_live_window(), tk::MessageKind::error, "Hata", text);
}

void Feedback::show_info_box(const std::string& title, const std::string& text) {
  tk::message_box(context_.any_live_window(), tk::MessageKind::info, title, text);
}

void Feedback::copy_quietly(const std::string& text) {
  try {
    if (context_.facilities.clipboard) context_.facilities.clipboard->set_text(text);
  } catch (const std::exception& failure) {
    log_report(failure, "copying the link to the clipboard");
  }
}

}  // namespace lumastra
