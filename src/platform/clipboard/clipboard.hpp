#pragma once

#include <string>

namespace lumastra::platform {

// The system clipboard, written as Unicode text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with `utf8`. False when the facility is missing or the
  // clipboard could not be taken, so that the caller can fall back.
  virtual bool set_text(const std::string& utf8) = 0;
};

}  // namespace lumastra::platform
