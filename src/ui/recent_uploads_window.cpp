/*
 * Opens the window of recent uploads, or brings an open one forward. It reads the history, puts it
 * newest first, and fills a result-window frame with a copy-all button, a count line and the
 * scrolled list. Any exception is logged and shown in an error box.
 */
#include <algorithm>

#include "log/log.hpp"
#include "ui/bulk_texts.hpp"
#include "ui/recent_upload_list.hpp"
#include "ui/result_window.hpp"

namespace lumastra {

using namespace tk::literals;

namespace {

std::string count_text(std::size_t count) {
  if (count == 0) return "Yüklediğiniz resimler burada listelenir";
  return "Son " + std::to_string(count) + " yükleme, en yenisi en üstte";
}

}  // namespace

void ResultWindows::show_recent_uploads() {
  try {
    // Once the user closes the window, exists() is false and a new one is built.
    if (recent_window_.exists()) {
      recent_window_.deiconify();
      recent_window_.raise();
      recent_window_.focus_force();
      return;
    }
    std::vector<UploadRecord> records = context_.upload_history.read();
    // build_recent_upload_list takes its records newest first, so the history's order is reversed.
    std::reverse(records.begin(), records.end());
    std::vector<std::string> links;
    // The links are gathered first because the records are moved into the list below; the copy-all
    // command keeps its own copy.
    for (const UploadRecord& record : records) links.push_back(record.link);
    const Frame frame = open_frame("📋 Son Yüklemeler", {720_px, 560_px}, true, false, "📋 Son Yüklemeler");
    recent_window_ = frame.window;
    add_buttons(frame, {"copy_all_btn", "📋 Tüm Linkleri Kopyala",
                        [this, links] { feedback_.copy_to_clipboard(links_text(links)); }},
                std::nullopt);
    // An empty history leaves nothing to copy.
    if (links.empty()) frame.button_frame.child("copy_all_btn").configure({{"-state", "disabled"}});
    frame.main_frame
        .label("info_label", {{"-text", count_text(records.size())}, {"-font", {"Segoe UI", 10}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
        .pack({{"-pady", {0_px, 10_px}}});
    build_recent_upload_list(frame.window, frame.main_frame, std::move(records), context_.upload_dir,
                             {[this](const std::string& link) { feedback_.copy_to_clipboard(link); },
                              [this](const std::string& link) { open_link(link); }});
    frame.window.raise();
    frame.window.focus_force();
  } catch (const std::exception& e) {
    log_line(std::string("Recent uploads window error: ") + e.what());
    feedback_.show_error_box(std::string("Son yüklemeler gösterilemedi: ") + e.what());
  }
}

}  // namespace lumastra
