#pragma once

#include <optional>
#include <string>

#include "child_process.hpp"

// The clipboard as another application reads it: xclip's answer for `target`, nothing when
// no owner gives the text.
std::optional<std::string> xclip_read(const std::string& target = "UTF8_STRING");

// xfsettingsd, the clipboard manager of its desktop: it owns CLIPBOARD_MANAGER and keeps the
// text that an owner hands it with SAVE_TARGETS after that owner is gone.
class ClipboardManager {
 public:
  ClipboardManager();
  // Whether it has taken up its duty.
  bool ready() const;

 private:
  ChildProcess process_;
};
