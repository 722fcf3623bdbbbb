#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/upload_record.hpp"
#include "tk/widget.hpp"

namespace lumastra {

// Every pixel figure of the recent uploads window, in the screen's pixels.
struct RecentUploadsLayout {
  int row_height;
  int preview_width;
  int preview_height;
  int row_padding;
  int scroll_step;
  int button_gap;
};
// The figures, given at 96 DPI, scaled by the desktop's DPI.
const RecentUploadsLayout& recent_uploads_layout();

// What a row's buttons do with its link.
struct RecentUploadActions {
  std::function<void(const std::string&)> copy_link;
  std::function<void(const std::string&)> open_link;
};

// A scrolled list of uploads, one row each: preview, file name, time and flow, link, copy and
// open buttons. Rows are built as they scroll into view, and their previews after them, one
// per turn of the event loop, so that a long history opens at once. Previews come only from
// files inside `upload_dir`. The mouse wheel scrolls it anywhere in `window`.
void build_recent_upload_list(const tk::Widget& window, const tk::Widget& parent,
                              std::vector<UploadRecord> newest_first, std::filesystem::path upload_dir,
                              RecentUploadActions actions);

// "14.12.2026 21:30:05 · Tek resim": when and how a record was uploaded.
std::string recent_upload_info(const UploadRecord& record);

}  // namespace lumastra
