/*
 * Shows the window that lists a bulk run's links once the run had no failed file. It also offers
 * buttons to copy every link, open the first one and close the window. The links are numbered in a
 * read-only text box whose scrollbar and text widget are wired to each other. If building the
 * window throws, the error is logged and the same results go into an info message box instead.
 */
#include "app/modern_image_uploader.hpp"
#include "log/log.hpp"
#include "tk/dialogs.hpp"
#include "upload/bulk_texts.hpp"
#include "upload/result_window.hpp"

namespace lumastra {

namespace {

// Puts "\n" between lines and none after the last: {"a", "b"} gives "a\nb", and an empty list
// gives "".
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void add_link_list(const tk::Widget& main_frame, const std::vector<std::string>& links) {
  const tk::Widget links_frame =
      main_frame.frame("links_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1}})
          .pack({{"-fill", "both"}, {"-expand", true}, {"-pady", {0, 15}}});
  const tk::Widget text_frame = links_frame.frame("text_frame", {{"-bg", "#f8f9fa"}})
                                    .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 10}, {"-pady", 10}});
  // The scrollbar's path is taken before the scrollbar exists, so the text widget's
  // -yscrollcommand can name it; the scrollbar made below points its -command back at the text
  // widget.
  const tk::Widget scrollbar_path = text_frame.child("scrollbar");
  const tk::Widget text_widget =
      text_frame.text("text_widget", {{"-font", {"Consolas", 9}}, {"-bg", "#ffffff"}, {"-fg", "#495057"}, {"-wrap", "word"},
                                      {"-relief", "flat"}, {"-bd", 0}, {"-yscrollcommand", {scrollbar_path, "set"}}})
          .pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  text_frame.scrollbar("scrollbar", {{"-orient", "vertical"}, {"-command", {text_widget, "yview"}}})
      .pack({{"-side", "right"}, {"-fill", "y"}});
  // Numbering starts at 1: links {"u", "v"} fill the box with "1. u\n2. v\n".
  for (std::size_t i = 0; i < links.size(); ++i)
    text_widget.call({"insert", "end", std::to_string(i + 1) + ". " + links[i] + "\n"});
  // This must come after the inserts, because a disabled Tk text widget ignores "insert"; it
  // leaves the list selectable but not editable.
  text_widget.configure({{"-state", "disabled"}});
}

}  // namespace

void ModernImageUploader::show_bulk_upload_results(const std::vector<std::string>& links,
                                                   std::size_t count) {
  try {
    const tk::Widget window = new_result_window(false);
    window.title("✅ Toplu Yükleme Tamamlandı");
    window.geometry("600x500");
    window.configure({{"-bg", "#ffffff"}});
    window.resizable(true, true);
    present(window);

    const tk::Widget main_frame = window.frame("main_frame", {{"-bg", "#ffffff"}})
                                      .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 20}, {"-pady", 20}});
    main_frame
        .label("title_label", {{"-text", "✅ " + std::to_string(count) + " Resim Başarıyla Yüklendi!"},
                               {"-font", {"Segoe UI", 14, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#28a745"}})
        .pack({{"-pady", {0, 15}}});
    add_link_list(main_frame, links);

    const tk::Widget button_frame = main_frame.frame("button_frame", {{"-bg", "#ffffff"}})
                                        .pack({{"-fill", "x"}, {"-pady", {10, 0}}});
    // The lambda holds its own copy of the links, so the button still works after the caller's
    // vector is gone.
    button_frame.button("copy_all_btn", result_button("📋 Tüm Linkleri Kopyala", "#0078d4", "#106ebe",
                                                    [this, links] { copy_to_clipboard(joined_lines(links)); }))
        .pack({{"-side", "left"}, {"-padx", {0, 10}}});
    // Without this check, an empty list would reach front(), so with no link the button is left
    // out.
    if (!links.empty())
      button_frame.button("open_first_btn", result_button("🌐 İlk Linki Aç", "#28a745", "#218838",
                                                        [this, first = links.front()] { open_link(first); }))
          .pack({{"-side", "left"}, {"-padx", {0, 10}}});
    button_frame.button("close_btn", result_button("✖ Kapat", "#6c757d", "#5a6268", [window] { window.destroy(); }))
        .pack({{"-side", "right"}});
    window.raise();
    window.focus_force();
  } catch (const std::exception& e) {
    log_line(std::string("Bulk upload results window error: ") + e.what());
    tk::message_box(any_live_window(), tk::MessageKind::info, "✅ Toplu Yükleme Tamamlandı",
                    bulk_results_fallback_text(count, links));
  }
}

}  // namespace lumastra
