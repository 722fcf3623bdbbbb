#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.hpp"
#include "tk/widget.hpp"

namespace lumastra::tk {

enum class MessageKind { info, warning, error };

// Tk's modal message box with one OK button; returns when the user has closed it. Without a
// parent it belongs to the root window of `interp`. One asked for while another box is open
// (from an event served during that box's wait) is shown after it, and this call returns at
// once; if its parent has gone by then, the root window holds it.
void message_box(const Interp& interp, MessageKind kind, std::string_view title,
                 std::string_view text);
void message_box(const Widget& parent, MessageKind kind, std::string_view title,
                 std::string_view text);

// A filter of the file dialogs: its label and its patterns separated by blanks, such as
// {"Resim dosyaları", "*.jpg *.jpeg *.png"}. The first filter is active at the start.
struct FileType {
  std::string label;
  std::string patterns;
};

// Tk's modal file-open dialog for one file; nothing when the user cancels.
std::optional<std::string> open_file(const Interp& interp, std::string_view title,
                                     const std::vector<FileType>& file_types);
// The same for several files; empty when the user cancels.
std::vector<std::string> open_files(const Interp& interp, std::string_view title,
                                    const std::vector<FileType>& file_types);

}  // namespace lumastra::tk
