/*
 * Builds the window that lists the links of a finished bulk upload. The window holds a copy-all
 * button, an open-first button when there is a link, and a numbered, read-only, scrolling list. If
 * any standard exception is thrown while it is being built, an info box is shown instead, with the
 * same count and at most the first five links.
 */
#include "log/log.hpp"
#include "ui/bulk_texts.hpp"
#include "ui/result_window.hpp"

namespace lumastra {

using namespace tk::literals;

namespace {

// The list takes the room that the heading and the buttons leave, and scrolls.
void add_link_list(const tk::Widget& main_frame, const std::vector<std::string>& links) {
  const tk::Widget links_frame =
      main_frame.frame("links_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1_px}})
          .pack({{"-fill", "both"}, {"-expand", true}, {"-pady", {0_px, 15_px}}});
  const tk::Widget text_frame = links_frame.frame("text_frame", {{"-bg", "#f8f9fa"}})
                                    .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 10_px}, {"-pady", 10_px}});
  // The scrollbar's path is taken before the scrollbar exists so the text widget can name it in
  // -yscrollcommand; the scrollbar built below must use the same name "scrollbar".
  const tk::Widget scrollbar_path = text_frame.child("scrollbar");
  const tk::Widget text_widget =
      text_frame.text("text_widget", {{"-font", {"Consolas", 9}}, {"-bg", "#ffffff"}, {"-fg", "#495057"}, {"-wrap", "word"},
                                      {"-relief", "flat"}, {"-bd", 0}, {"-yscrollcommand", {scrollbar_path, "set"}}});
  // The scrollbar is packed first: the text, which asks for more than the frame's width, would
  // leave it no room.
  text_frame.scrollbar("scrollbar", {{"-orient", "vertical"}, {"-command", {text_widget, "yview"}}})
      .pack({{"-side", "right"}, {"-fill", "y"}});
  text_widget.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  // Numbering starts at 1, and every line ends in a line break: three links give "1. …", "2. …"
  // and "3. …", so the text ends on an empty line.
  for (std::size_t i = 0; i < links.size(); ++i)
    text_widget.call({"insert", "end", std::to_string(i + 1) + ". " + links[i] + "\n"});
  // The widget is disabled only after the inserts, because a disabled Tk text widget ignores
  // insert.
  text_widget.configure({{"-state", "disabled"}});
}

}  // namespace

void ResultWindows::show_bulk_upload_results(const std::vector<std::string>& links, std::size_t count) {
  try {
    const Frame frame = open_frame("✅ Toplu Yükleme Tamamlandı", {600_px, 500_px}, true, false,
                                   "✅ " + std::to_string(count) + " Resim Başarıyla Yüklendi!");
    std::optional<Button> open_first;
    // With no links there is nothing to open, so only the copy button is added.
    if (!links.empty())
      open_first = Button{"open_first_btn", "🌐 İlk Linki Aç", [this, first = links.front()] { open_link(first); }};
    add_buttons(frame, {"copy_all_btn", "📋 Tüm Linkleri Kopyala",
                        [this, links] { feedback_.copy_to_clipboard(links_text(links)); }},
                std::move(open_first));
    add_link_list(frame.main_frame, links);
    frame.window.raise();
    frame.window.focus_force();
  } catch (const std::exception& e) {
    // The fallback box below gets the same count and links, so the user still sees what was
    // uploaded.
    log_line(std::string("Bulk upload results window error: ") + e.what());
    feedback_.show_info_box("✅ Toplu Yükleme Tamamlandı", bulk_results_fallback_text(count, links));
  }
}

}  // namespace lumastra
