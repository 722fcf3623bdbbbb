#include "ui/drop_extension.hpp"

#include <memory>
#include <string>

#include "tk/error.hpp"
#include "ui/uri_list.hpp"

namespace lumastra {
namespace {

using DropHandler = std::function<void(DropData)>;

// The extension reads each "%XX" of a URI as one character, which breaks every name beyond
// ASCII, and splits at blanks: the list is read again as the drag source sent it, which it
// still offers until the drop is answered. The extension's own text serves when that fails.
DropData dropped_files(const tk::Widget& target, const std::string& extension_text) {
  try {
    return paths_of_uri_list(selection_bytes(target.run(
        {"selection", "get", "-displayof", target.path(), "-selection", "XdndSelection", "-type", "text/uri-list"})));
  } catch (const tk::Error&) {
    return extension_text;
  }
}

void accept(const tk::Widget& widget, const std::shared_ptr<const DropHandler>& on_drop) {
  widget.run({"tkdnd::drop_target", "register", widget.path(), "DND_Files"});
  // The extension substitutes %D as one list word, so the dropped names stay data.
  widget.bind("<<Drop>>", {"%D"}, [widget, on_drop](const tk::Args& event) {
    (*on_drop)(dropped_files(widget, event.at(0)));
    return std::string("copy");
  });
  for (const tk::Widget& child : widget.children()) accept(child, on_drop);
}

}  // namespace

bool load_drop_extension(const tk::Interp& interp) {
  try {
    interp.call({"package", "require", "tkdnd"});
    return true;
  } catch (const tk::Error&) {
    return false;
  }
}

void accept_file_drops(const tk::Widget& window, const std::function<void(DropData)>& on_drop) {
  accept(window, std::make_shared<const DropHandler>(on_drop));
}

}  // namespace lumastra
