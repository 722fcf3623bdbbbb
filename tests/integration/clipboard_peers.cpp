/*
 * Reads the clipboard through xclip and runs xfsettingsd as a clipboard manager, which counts as
 * ready once some client owns the CLIPBOARD_MANAGER selection.
 */
#include "clipboard_peers.hpp"

#include <X11/Xlib.h>

#include <memory>

std::optional<std::string> xclip_read(const std::string& target) {
  const auto result = run_command({"xclip", "-o", "-selection", "clipboard", "-t", target});
  // A failing xclip, such as when no owner gives `target`, yields nothing rather than its partial
  // output.
  if (result.exit_code != 0) return std::nullopt;
  return result.output;
}

ClipboardManager::ClipboardManager() : process_({"xfsettingsd", "--disable-wm-check"}) {}

bool ClipboardManager::ready() const {
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return false;
  const Atom manager = XInternAtom(display.get(), "CLIPBOARD_MANAGER", False);
  return eventually([&] { return XGetSelectionOwner(display.get(), manager) != None; });
}
