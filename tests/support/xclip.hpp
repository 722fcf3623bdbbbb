#pragma once

#include <chrono>
#include <string>

#include "child_process.hpp"

// The CLIPBOARD selection as another program sees it, through xclip.

// The clipboard's text as xclip reads it.
std::string clipboard_text();

// Holds the clipboard with a text, as another program would, until it loses the clipboard or
// the object goes.
class ClipboardHolder {
 public:
  explicit ClipboardHolder(const std::string& text);

  // Whether another client has taken the clipboard within `limit`.
  bool lost_clipboard(std::chrono::milliseconds limit);

 private:
  ChildProcess process_;
};
