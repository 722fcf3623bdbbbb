/*
 * Checks the result windows shown after uploads: at each desktop scale each keeps its texts and
 * the buttons at its foot whole on screen, fits its preview, and puts its link on the clipboard
 * when the blue button is clicked. Each test drives a hosted app through its results and captures
 * objects, then finds the window both on the desktop and as a toolkit widget, and compares the
 * two. The fixture supplies lookup and closing by title, and the per-scale subclass adds the
 * checks. Two more tests cover hiding the main window and how centring offsets round.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "child_process.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "tk/placement.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::image::Rgba;
using namespace std::chrono_literals;

// Background colours by which the copy, open and close buttons are found in a screenshot.
constexpr unsigned kCopyBlue = 0x0078d4;
constexpr unsigned kOpenGreen = 0x28a745;
constexpr unsigned kCloseGrey = 0x6c757d;

// Reads the clipboard through xclip; the copy check polls this until it matches the expected text.
std::string clipboard() { return run_command({"xclip", "-o", "-selection", "clipboard"}).output; }

// The bottom `rows` rows of a window's picture: where its buttons stand.
Rgba bottom_rows(const Rgba& picture, int rows) {
  // Pixels take four bytes each, so the bottom rows are the tail of the buffer: width 100 and 90
  // rows take the last 36000 bytes. `rows` must not exceed the picture's height.
  Rgba part{picture.width, rows, {}};
  const auto row_bytes = static_cast<std::size_t>(picture.width) * 4;
  part.pixels.assign(picture.pixels.end() - static_cast<std::ptrdiff_t>(row_bytes * rows), picture.pixels.end());
  return part;
}

class ResultWindowLayoutTest : public HostedAppTest {
 protected:
  // Destroys each Lumastra toplevel of that title, then serves events until the desktop lists
  // none, so the next case cannot find a stale window.
  void close_windows_titled(const std::string& title) {
    for (const lumastra::tk::Widget& child : app_->root().root().children())
      if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == title) child.destroy();
    ASSERT_TRUE(serve_until([&] { return desktop::windows_titled(title).empty(); }, 10s));
  }

  // The result window of that title, in whichever toolkit root window it was made.
  static lumastra::tk::Widget toplevel_titled(const std::string& title) {
    // Looks through every toolkit interpreter, because a result window may be the root "." of its
    // own interpreter or a child toplevel of another. An empty widget means no match.
    for (const lumastra::tk::Interp& interp : lumastra::tk::Interp::all()) {
      if (interp.root().run({"wm", "title", "."}) == title) return interp.root();
      for (const lumastra::tk::Widget& child : interp.root().children())
        if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == title) return child;
    }
    return {};
  }
};

// Each result window at each scale: every text whole, the buttons at its foot whole on the
// screen, and the copy button works where it is seen.
class ResultWindowAtDpiTest : public AtDesktopDpi<ResultWindowLayoutTest> {
 protected:
  // The pointer is moved away, with events served before and after, so no hover shade alters the
  // button colours in the screenshot. The copy button is looked for only in the bottom px(90)
  // rows, so its y is shifted back by the window's height less those rows. The answerer stays
  // alive until the clipboard check, so it is there to answer the confirmation box.
  void expect_buttons_whole_and_copy(const std::string& title, bool with_open, const std::string& copied) {
    const auto window = desktop::wait_for_window(title);
    ASSERT_TRUE(window);
    serve(300ms);
    desktop::move_pointer_away();
    serve(200ms);
    const lumastra::tk::Widget shown = toplevel_titled(title);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(window->width, shown.winfo_int("width"));
    expect_texts_whole(shown);
    const Rgba shot = desktop::screenshot(*window);
    const lumastra::tk::Widget buttons = shown.child("main_frame").child("button_frame");
    expect_whole_button(shot, buttons.children().front(), kCopyBlue);
    if (with_open) expect_whole_button(shot, buttons.children().at(1), kOpenGreen);
    expect_whole_button(shot, buttons.child("close_btn"), kCloseGrey);
    const Rgba bottom = bottom_rows(shot, px(90));
    const auto copy = desktop::find_colour(bottom, kCopyBlue);
    ASSERT_TRUE(copy);
    // Without a notification daemon the copy is confirmed in a box.
    const lumastra::test::TkDialogAnswerer answerer;
    desktop::click(*window, copy->centre_x(), window->height - px(90) + copy->centre_y());
    EXPECT_TRUE(serve_until([&] { return clipboard() == copied; }, 10s)) << clipboard();
  }

  // The preview's picture is shrunk to fit the scale's 200 by 150 box, never enlarged.
  void expect_preview_fits(const std::string& title, int width, int height) {
    // Waits for uploads to end so the preview thread has filled the label. At scale 1 a 1600 by
    // 900 picture gives fit min(0.125, 0.167, 1) = 0.125, so 200 by 112.5, within 1; a 10 by 10
    // picture keeps fit 1.
    ASSERT_TRUE(serve_until_uploads_end());
    const lumastra::tk::Widget label = toplevel_titled(title).child("main_frame").child("preview_frame").child("image_label");
    const std::string image = label.cget("-image");
    const double fit = std::min({px(200) / double(width), px(150) / double(height), 1.0});
    EXPECT_NEAR(std::stoi(label.run({"image", "width", image})), width * fit, 1);
    EXPECT_NEAR(std::stoi(label.run({"image", "height", image})), height * fit, 1);
  }
};
INSTANTIATE_AT_DESKTOP_DPIS(ResultWindowAtDpiTest);

TEST_P(ResultWindowAtDpiTest, TheSingleResultWindowKeepsItsButtonsWholeForEveryPictureShape) {
  auto& app = start_with_host();
  struct Shape {
    const char* name;
    int width;
    int height;
  };
  // The tiny shape is smaller than the box, which checks that the preview is never enlarged.
  for (const Shape shape : {Shape{"wide", 1600, 900}, {"four_three", 800, 600}, {"portrait", 600, 900}, {"tiny", 10, 10}}) {
    SCOPED_TRACE(shape.name);
    // A long Turkish name, wider than the window: the file line keeps its beginning and its end.
    const std::string name = "İstanbul Boğazı üzerinde güneşin batışı, Çengelköy'den Üsküdar'a uzanan kıyı şeridi " +
                             std::string(shape.name) + ".png";
    const fs::path picture = work_ / lumastra::platform::path_from_utf8(name);
    lumastra::image::write_screenshot_png(picture, lumastra::image::blank(shape.width, shape.height, {200, 40, 40}));
    const std::string link = "https://example.test/uploads/" + std::string(shape.name) + ".png";
    app.results().show_upload_result(name, link, picture);
    expect_buttons_whole_and_copy("✅ Resim Yüklendi", true, link);
    // The info label must keep "Dosya: İstanbul Boğazı" at its start, the shape's name at its end,
    // and an ellipsis between them, so the middle of the long name is what gets cut.
    const std::string file_line = toplevel_titled("✅ Resim Yüklendi").child("main_frame").child("info_label").cget("-text");
    EXPECT_TRUE(file_line.starts_with("Dosya: İstanbul Boğazı")) << file_line;
    EXPECT_TRUE(file_line.ends_with(" " + std::string(shape.name) + ".png")) << file_line;
    EXPECT_NE(file_line.find("…"), std::string::npos) << file_line;
    expect_preview_fits("✅ Resim Yüklendi", shape.width, shape.height);
    close_windows_titled("✅ Resim Yüklendi");
  }
}

TEST_P(ResultWindowAtDpiTest, TheScreenshotWindowKeepsItsButtonsWhole) {
  auto& app = start_with_host();
  const std::string link = "https://example.test/uploads/screenshot_20261214_101010.png";
  app.captures().show_screenshot_result(lumastra::image::blank(1920, 1080, {30, 30, 30}), link, "screenshot_20261214_101010.png");
  expect_buttons_whole_and_copy("📷 Ekran Görüntüsü Yüklendi", true, link);
  expect_preview_fits("📷 Ekran Görüntüsü Yüklendi", 1920, 1080);
}

TEST_P(ResultWindowAtDpiTest, TheBulkResultsWindowKeepsItsButtonsWholeForShortAndLongLists) {
  auto& app = start_with_host();
  // One, a few and forty links, enough for the list to need its scrollbar; the expected clipboard
  // holds the links joined by newlines, with none after the last.
  for (const std::size_t count : {1u, 3u, 40u}) {
    SCOPED_TRACE(count);
    std::vector<std::string> links;
    for (std::size_t i = 0; i < count; ++i) links.push_back("https://example.test/uploads/file_" + std::to_string(i) + ".png");
    app.results().show_bulk_upload_results(links, count);
    std::string all;
    for (const std::string& link : links) all += (all.empty() ? "" : "\n") + link;
    expect_buttons_whole_and_copy("✅ Toplu Yükleme Tamamlandı", true, all);
    // The list's scrollbar stands on screen at the list's right, beside the text.
    for (const lumastra::tk::Widget& child : app.root().root().children()) {
      if (child.winfo("class") != "Lumastra" || child.run({"wm", "title", child}) != "✅ Toplu Yükleme Tamamlandı") continue;
      const lumastra::tk::Widget frame = child.child("main_frame").child("links_frame").child("text_frame");
      const lumastra::tk::Widget scrollbar = frame.child("scrollbar"), text = frame.child("text_widget");
      EXPECT_EQ(scrollbar.winfo("viewable"), "1");
      EXPECT_GE(scrollbar.winfo_int("width"), 8);
      // The scrollbar's left edge meets the text's right edge, and its right edge meets the
      // frame's right edge.
      EXPECT_EQ(scrollbar.winfo_int("x"), text.winfo_int("x") + text.winfo_int("width"));
      EXPECT_EQ(scrollbar.winfo_int("x") + scrollbar.winfo_int("width"), frame.winfo_int("width"));
    }
    close_windows_titled("✅ Toplu Yükleme Tamamlandı");
  }
}

// Hiding the main window, by its close button or by Escape, leaves every result window up.
TEST_F(ResultWindowLayoutTest, AResultWindowStaysWhenTheMainWindowIsHidden) {
  auto& app = start_with_host();
  const auto main_window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(main_window);
  const fs::path picture = work_ / "kedi.png";
  lumastra::image::write_screenshot_png(picture, lumastra::image::blank(800, 600, {20, 120, 20}));
  // Both the close button and Escape hide the main window, so it is shown again at the start of
  // each pass.
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "close button");
    app.main_window().show_main_window();
    serve(300ms);
    app.results().show_upload_result("kedi.png", "https://example.test/uploads/kedi.png", picture);
    ASSERT_TRUE(desktop::wait_for_window("✅ Resim Yüklendi"));
    if (by_escape) {
      desktop::key(*main_window, "Escape");
    } else {
      desktop::close(*main_window);
    }
    // Waits until the app's root is no longer viewable, then a little longer, so a result window
    // closed along with it would already be gone.
    ASSERT_TRUE(serve_until([&] { return app.root().root().winfo("viewable") == "0"; }, 10s));
    serve(500ms);
    EXPECT_TRUE(desktop::wait_for_window("✅ Resim Yüklendi", 2));
    close_windows_titled("✅ Resim Yüklendi");
  }
}

// Halves round down, also when the window is larger than the screen by an odd amount.
TEST(CentringTest, OffsetsAreHalvesRoundedDown) {
  // Pairs of free space and expected offset. Rounding is floor division, so -3 gives -2 where
  // truncation would give -1.
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 0}, {2, 1}, {1420, 710}, {-1, -1}, {-2, -1}, {-3, -2}, {-81, -41}, {-21, -11}};
  for (const auto& [free_space, offset] : cases) EXPECT_EQ(lumastra::tk::centred_offset(free_space), offset) << free_space;
}

}  // namespace
