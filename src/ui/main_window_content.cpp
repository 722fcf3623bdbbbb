/*
 * Builds the main window's widgets inside a padded container, top to bottom: a header with logo
 * and title, a toolbar of three buttons, the drop area, and a footer. The drop area's widgets are
 * stored in drop_frame_, inner_frame_ and drop_label_, which FileDrop and the accessors read, and
 * clicks on them open the file dialog. create_modern_ui needs the root window to exist already,
 * since every part is built under it.
 */
#include <filesystem>

#include "image/open.hpp"
#include "log/log.hpp"
#include "ui/main_window.hpp"
#include "ui/photo.hpp"

namespace lumastra {

using namespace tk::literals;

namespace {

const tk::Word kTitleFont{"Segoe UI", 14, "bold"};

void add_logo(const tk::Widget& parent) {
  // The logo is looked up by a relative path, so in the current working directory; without it the
  // header shows the title alone.
  if (!std::filesystem::exists("logo.png")) {
    log_line("⚠️ logo.png dosyası bulunamadı");
    return;
  }
  try {
    // The logo is resized to exactly the scaled 32 by 32 pixels, whatever the file's proportions.
    const image::Rgba logo = image::resize_exact("logo.png", tk::scaled(32_px), tk::scaled(32_px));
    parent.label("logo_label", {{"-image", photo_pixels(logo)}, {"-bg", "#ffffff"}})
        .pack({{"-side", "left"}, {"-padx", {0_px, 10_px}}});
    log_line("✅ Logo yüklendi");
  } catch (const std::exception& e) {
    log_line(std::string("⚠️ Logo yüklenemedi: ") + e.what());
  }
}

// A button without a command stays inert until its feature exists.
tk::Widget toolbar_button(const tk::Widget& parent, const char* name, const char* text,
                          const char* background, const char* active, tk::Callback command) {
  tk::Options options{{"-text", text},
                      {"-bg", background},
                      {"-fg", "white"},
                      {"-activebackground", active},
                      {"-activeforeground", "white"},
                      {"-font", {"Segoe UI", 9, "bold"}},
                      {"-relief", "flat"},
                      {"-bd", 0},
                      {"-padx", 12_px},
                      {"-pady", 6_px}};
  if (command) options.push_back({"-command", std::move(command)});
  // Buttons pack from the left in call order, 6 pixels apart, so the order of calls in
  // create_toolbar is their order on screen.
  return parent.button(name, options).pack({{"-side", "left"}, {"-padx", {0_px, 6_px}}});
}

}  // namespace

void MainWindow::create_modern_ui() {
  // The container fills and expands, taking the whole window except 4 pixels of padding on each
  // side.
  const tk::Widget main_container = context_.root.root()
                                        .frame("main_container", {{"-bg", "#ffffff"}})
                                        .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 4_px}, {"-pady", 4_px}});
  // pack stacks each part below the previous one, so this call order is the on-screen order from
  // top to bottom.
  create_header(main_container);
  create_toolbar(main_container);
  create_drop_area(main_container);
  create_footer(main_container);
}

void MainWindow::create_header(const tk::Widget& parent) {
  const tk::Widget header_container =
      parent.frame("header_container", {{"-bg", "#ffffff"}, {"-relief", "flat"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-pady", {0_px, 8_px}}});
  const tk::Widget header_content = header_container.frame("header_content", {{"-bg", "#ffffff"}})
                                        .pack({{"-fill", "x"}, {"-padx", 8_px}, {"-pady", 4_px}});
  const tk::Widget logo_title_frame =
      header_content.frame("logo_title_frame", {{"-bg", "#ffffff"}}).pack({{"-fill", "x"}});
  add_logo(logo_title_frame);
  // The title is packed to the left after the logo, so it sits to the logo's right.
  logo_title_frame
      .label("title_label", {{"-text", "Korvelle Ekran Yakalama"}, {"-font", kTitleFont}, {"-bg", "#ffffff"}, {"-fg", "#1976d2"}})
      .pack({{"-side", "left"}});
  // A frame with no children keeps its requested 2-pixel height, drawing a blue rule under the
  // logo and title.
  header_content.frame("line_frame", {{"-height", 2_px}, {"-bg", "#2196f3"}})
      .pack({{"-fill", "x"}, {"-pady", {8_px, 0_px}}});
}

void MainWindow::create_toolbar(const tk::Widget& parent) {
  const tk::Widget toolbar_container =
      parent.frame("toolbar_container", {{"-bg", "#e3f2fd"}, {"-relief", "flat"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-pady", {0_px, 8_px}}});
  const tk::Widget toolbar = toolbar_container.frame("toolbar", {{"-bg", "#e3f2fd"}, {"-height", 45_px}})
                                 .pack({{"-fill", "x"}, {"-padx", 6_px}, {"-pady", 4_px}});
  // Without this, the toolbar would shrink or grow to fit its buttons instead of staying 45 pixels
  // high.
  toolbar.pack_propagate(false);
  // With fill y, the button column spans the full toolbar height.
  const tk::Widget left_buttons = toolbar.frame("left_buttons", {{"-bg", "#e3f2fd"}})
                                      .pack({{"-side", "left"}, {"-fill", "y"}});
  toolbar_button(left_buttons, "upload_btn", "📤 Tek Resim", "#2196f3", "#1976d2",
                 commands_.browse_and_upload);
  toolbar_button(left_buttons, "bulk_upload_btn", "📁 Toplu", "#4caf50", "#388e3c",
                 commands_.bulk_upload);
  toolbar_button(left_buttons, "settings_btn", "⚙️ Ayarlar", "#ff9800", "#f57c00", commands_.show_settings);
}

void MainWindow::create_drop_area(const tk::Widget& parent) {
  // FileDrop holds a reference to drop_frame_, so this assignment is the widget it sees after each
  // build of the window.
  drop_frame_ = parent.frame("drop_frame", {{"-bg", "#e3f2fd"}, {"-relief", "solid"}, {"-bd", 1_px}})
                   .pack({{"-fill", "x"}, {"-pady", {0_px, 6_px}}});
  // The 1-pixel padding leaves the outer frame's light blue showing as a thin border.
  // paint_drop_area recolours this inner frame along with the outer one, but not the labels inside
  // it.
  inner_frame_ = drop_frame_.frame("inner_frame", {{"-bg", "#ffffff"}, {"-relief", "flat"}, {"-bd", 0}})
                    .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 1_px}, {"-pady", 1_px}});
  inner_frame_.frame("top_line", {{"-height", 2_px}, {"-bg", "#2196f3"}})
      .pack({{"-fill", "x"}, {"-pady", {0_px, 6_px}}});
  const tk::Widget icon_container =
      inner_frame_.frame("icon_container", {{"-bg", "#ffffff"}}).pack({{"-pady", {2_px, 3_px}}});
  const tk::Widget icon_label =
      icon_container.label("icon_label", {{"-text", "📤"}, {"-font", {"Segoe UI", 20}}, {"-bg", "#ffffff"}, {"-fg", "#2196f3"}})
          .pack();
  const tk::Widget main_label =
      inner_frame_.label("main_label", {{"-text", "📷 Resimleri Buraya Sürükleyin"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#1976d2"}})
          .pack({{"-pady", {0_px, 2_px}}});
  const tk::Widget hint_label =
      inner_frame_.label("hint_label", {{"-text", "veya tıklayarak dosya seçin"}, {"-font", {"Segoe UI", 8}}, {"-bg", "#ffffff"}, {"-fg", "#666666"}})
          .pack({{"-pady", {0_px, 3_px}}});
  const tk::Widget formats_frame =
      inner_frame_.frame("formats_frame", {{"-bg", "#f8f9fa"}, {"-relief", "flat"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-padx", 15_px}, {"-pady", {0_px, 6_px}}});
  const tk::Widget formats_label =
      formats_frame.label("formats_label", {{"-text", "📋 JPG • PNG • GIF • BMP • WEBP"}, {"-font", {"Segoe UI", 8}}, {"-bg", "#f8f9fa"}, {"-fg", "#757575"}})
          .pack({{"-pady", 4_px}});
  // Each widget carries its own binding, so a press calls the dialog exactly once.
  for (const tk::Widget& clickable :
       {inner_frame_, icon_container, icon_label, main_label, hint_label, formats_frame, formats_label})
    clickable.bind("<Button-1>", commands_.browse_and_upload);
  // The bold main line is the label that drop_label() returns.
  drop_label_ = main_label;
}

void MainWindow::create_footer(const tk::Widget& parent) {
  const tk::Widget footer_frame =
      parent.frame("footer_frame", {{"-bg", "#f8f9fa"}, {"-relief", "flat"}, {"-bd", 1_px}})
          .pack({{"-fill", "x"}, {"-pady", {4_px, 0_px}}});
  const tk::Widget footer_content = footer_frame.frame("footer_content", {{"-bg", "#f8f9fa"}})
                                        .pack({{"-fill", "x"}, {"-padx", 8_px}, {"-pady", 4_px}});
  footer_content
      .label("footer_label", {{"-text", "Korvelle Ekran Yakalama"}, {"-font", {"Segoe UI", 9}}, {"-bg", "#f8f9fa"}, {"-fg", "#6c757d"}})
      .pack();
  // This rule is packed after the label, so the thin grey line sits below the footer text.
  footer_content.frame("line_frame", {{"-height", 1_px}, {"-bg", "#dee2e6"}})
      .pack({{"-fill", "x"}, {"-pady", {3_px, 0_px}}});
}

}  // namespace lumastra
