#pragma once

#include <string>

#include "context/app_context.hpp"

namespace lumastra {

// The program's ways to hand the user a text and to tell them something: the clipboard, a
// desktop notification and message boxes, each with its toolkit fallback. UI thread, except
// copy_quietly.
class Feedback {
 public:
  explicit Feedback(AppContext& context) : context_(context) {}

  void copy_to_clipboard(const std::string& text);
  void show_notification(const std::string& title, const std::string& message);
  void show_error_box(const std::string& text);
  void show_info_box(const std::string& title, const std::string& text);
  // Puts `text` on the clipboard without a word to the user; any thread.
  void copy_quietly(const std::string& text);

 private:
  AppContext& context_;
};

}  // namespace lumastra
