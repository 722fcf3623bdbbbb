#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "tk/placement.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::image::Rgba;
using namespace std::chrono_literals;

constexpr unsigned kCopyBlue = 0x0078d4;
constexpr unsigned kOpenGreen = 0x28a745;
constexpr unsigned kCloseGrey = 0x6c757d;

std::string clipboard() { return run_command({"xclip", "-o", "-selection", "clipboard"}).output; }

// The bottom `rows` rows of a window's picture: where its buttons stand.
Rgba bottom_rows(const Rgba& picture, int rows) {
  Rgba part{picture.width, rows, {}};
  const auto row_bytes = static_cast<std::size_t>(picture.width) * 4;
  part.pixels.assign(picture.pixels.end() - static_cast<std::ptrdiff_t>(row_bytes * rows), picture.pixels.end());
  return part;
}

// A button is whole on screen when its colour fills a box as tall as the button asks to be.
void expect_whole_button(const Rgba& bottom, unsigned colour, int wanted_height, const char* which) {
  const auto box = desktop::find_colour(bottom, colour);
  ASSERT_TRUE(box) << which << " is not on screen";
  EXPECT_GE(box->bottom - box->top + 1, wanted_height) << which << " is cut";
  EXPECT_LT(box->bottom, bottom.height - 1) << which << " touches the window's edge";
}

class ResultWindowLayoutTest : public HostedAppTest {
 protected:
  // The coloured height of a button in the window's font and padding: what it asks for less
  // the focus highlight ring around it.
  int button_height() {
    const lumastra::tk::Widget probe = app_->root().root().button(
        "height_probe", {{"-text", "📋 Linki Kopyala"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bd", 0}, {"-padx", 20}, {"-pady", 8}});
    const int height = probe.winfo_int("reqheight") - 2 * std::stoi(probe.cget("-highlightthickness"));
    probe.destroy();
    return height;
  }

  void close_windows_titled(const std::string& title) {
    for (const lumastra::tk::Widget& child : app_->root().root().children())
      if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == title) child.destroy();
    ASSERT_TRUE(serve_until([&] { return desktop::windows_titled(title).empty(); }, 10s));
  }

  // Finds the window, checks the three buttons at the foot, clicks the copy button.
  void expect_buttons_whole_and_copy(const std::string& title, bool with_open, const std::string& copied) {
    const int wanted = button_height();
    const auto window = desktop::wait_for_window(title);
    ASSERT_TRUE(window);
    serve(300ms);
    desktop::move_pointer_away();
    serve(200ms);
    const Rgba bottom = bottom_rows(desktop::screenshot(*window), 90);
    expect_whole_button(bottom, kCopyBlue, wanted, "the copy button");
    if (with_open) expect_whole_button(bottom, kOpenGreen, wanted, "the open button");
    expect_whole_button(bottom, kCloseGrey, wanted, "the close button");
    const auto copy = desktop::find_colour(bottom, kCopyBlue);
    ASSERT_TRUE(copy);
    // Without a notification daemon the copy is confirmed in a box.
    const lumastra::test::TkDialogAnswerer answerer;
    desktop::click(*window, copy->centre_x(), window->height - 90 + copy->centre_y());
    EXPECT_TRUE(serve_until([&] { return clipboard() == copied; }, 10s)) << clipboard();
  }
};

TEST_F(ResultWindowLayoutTest, TheSingleResultWindowKeepsItsButtonsWholeForEveryPictureShape) {
  auto& app = start_with_host();
  struct Shape {
    const char* name;
    int width;
    int height;
  };
  for (const Shape shape : {Shape{"wide", 1600, 900}, {"four_three", 800, 600}, {"portrait", 600, 900}, {"tiny", 10, 10}}) {
    SCOPED_TRACE(shape.name);
    const fs::path picture = work_ / (std::string(shape.name) + ".png");
    lumastra::image::write_screenshot_png(picture, lumastra::image::blank(shape.width, shape.height, {200, 40, 40}));
    const std::string link = "https://example.test/uploads/" + std::string(shape.name) + ".png";
    app.show_upload_result(picture.filename().string(), link, picture);
    expect_buttons_whole_and_copy("✅ Resim Yüklendi", true, link);
    close_windows_titled("✅ Resim Yüklendi");
  }
}

TEST_F(ResultWindowLayoutTest, TheScreenshotWindowKeepsItsButtonsWhole) {
  auto& app = start_with_host();
  const std::string link = "https://example.test/uploads/screenshot_20261214_101010.png";
  app.show_screenshot_result(lumastra::image::blank(1920, 1080, {30, 30, 30}), link, "screenshot_20261214_101010.png");
  expect_buttons_whole_and_copy("📷 Ekran Görüntüsü Yüklendi", true, link);
}

TEST_F(ResultWindowLayoutTest, TheBulkResultsWindowKeepsItsButtonsWholeForShortAndLongLists) {
  auto& app = start_with_host();
  for (const std::size_t count : {1u, 3u, 40u}) {
    SCOPED_TRACE(count);
    std::vector<std::string> links;
    for (std::size_t i = 0; i < count; ++i) links.push_back("https://example.test/uploads/file_" + std::to_string(i) + ".png");
    app.show_bulk_upload_results(links, count);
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
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "close button");
    app.show_main_window();
    serve(300ms);
    app.show_upload_result("kedi.png", "https://example.test/uploads/kedi.png", picture);
    ASSERT_TRUE(desktop::wait_for_window("✅ Resim Yüklendi"));
    if (by_escape) {
      desktop::key(*main_window, "Escape");
    } else {
      desktop::close(*main_window);
    }
    ASSERT_TRUE(serve_until([&] { return app.root().root().winfo("viewable") == "0"; }, 10s));
    serve(500ms);
    EXPECT_TRUE(desktop::wait_for_window("✅ Resim Yüklendi", 2));
    close_windows_titled("✅ Resim Yüklendi");
  }
}

// Halves round down, also when the window is larger than the screen by an odd amount.
TEST(CentringTest, OffsetsAreHalvesRoundedDown) {
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 0}, {2, 1}, {1420, 710}, {-1, -1}, {-2, -1}, {-3, -2}, {-81, -41}, {-21, -11}};
  for (const auto& [free_space, offset] : cases) EXPECT_EQ(lumastra::tk::centred_offset(free_space), offset) << free_space;
}

}  // namespace
