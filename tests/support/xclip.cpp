#include "xclip.hpp"

std::string clipboard_text() { return run_command({"xclip", "-o", "-selection", "clipboard"}).output; }

// -quiet keeps xclip in the foreground, serving until it loses the clipboard.
ClipboardHolder::ClipboardHolder(const std::string& text)
    : process_({"xclip", "-i", "-selection", "clipboard", "-quiet"}, text) {}

bool ClipboardHolder::lost_clipboard(std::chrono::milliseconds limit) {
  return process_.wait_for_exit(limit).has_value();
}
