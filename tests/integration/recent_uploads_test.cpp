// The upload history and its window: uploads through every flow against the test image host,
// the list as the user sees it on the test desktop, its buttons, a restart and a damaged file.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "file_text.hpp"
#include "history/history_text.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "tk_dialogs.hpp"
#include "xclip.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::UploadFlow;
using lumastra::UploadRecord;
using lumastra::tk::Widget;
using namespace std::chrono_literals;

constexpr const char* kTitle = "📋 Son Yüklemeler";

class RecentUploadsTest : public HostedAppTest {
 protected:
  void TearDown() override {
    // A window's callbacks hold its interpreter: close them so the main window can go.
    close_windows();
    HostedAppTest::TearDown();
  }

  void close_windows() {
    if (app_ && app_->root().alive())
      for (const Widget& child : app_->root().root().children())
        if (child.winfo("class") == "Lumastra") child.destroy();
  }

  fs::path picture(const std::string& name, int width = 320, int height = 240) {
    const fs::path path = work_ / name;
    lumastra::image::write_screenshot_png(path, lumastra::image::blank(width, height, {40, 120, 200}));
    return path;
  }

  // The recent uploads window, once the window manager shows it.
  std::optional<Widget> open_window() {
    app_->tray().show_recent_uploads();
    if (!serve_until([] { return desktop::wait_for_window(kTitle, 0).has_value(); })) return std::nullopt;
    for (const Widget& child : app_->root().root().children())
      if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == kTitle) return child;
    return std::nullopt;
  }

  static Widget canvas_of(const Widget& window) {
    return window.child("main_frame").child("list_frame").child("list_canvas");
  }

  // The link of every row in view, top first, once the rows are built.
  static std::vector<std::string> shown_links(const Widget& window, std::size_t count) {
    const Widget canvas = canvas_of(window);
    serve_until([&] { return canvas.child("row_" + std::to_string(count - 1)).exists(); }, 5s);
    std::vector<std::string> links;
    for (std::size_t i = 0; i < count; ++i)
      links.push_back(canvas.child("row_" + std::to_string(i)).child("text_column").child("link_label").cget("-text"));
    return links;
  }

  // Each row shows its link, whole or cut in the middle to the room there is.
  static void expect_shows_links(const Widget& window, const std::vector<std::string>& links) {
    const std::vector<std::string> shown = shown_links(window, links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
      const std::size_t cut = shown[i].find("…");
      if (cut == std::string::npos) {
        EXPECT_EQ(shown[i], links[i]);
        continue;
      }
      const std::string head = shown[i].substr(0, cut);
      const std::string tail = shown[i].substr(cut + std::string("…").size());
      EXPECT_TRUE(links[i].starts_with(head) && links[i].ends_with(tail) && head.size() + tail.size() < links[i].size())
          << shown[i] << " for " << links[i];
      EXPECT_GE(tail.size(), 10u) << shown[i];
    }
  }

  static std::string info_of(const Widget& window, std::size_t row) {
    return canvas_of(window).child("row_" + std::to_string(row)).child("text_column").child("info_label").cget("-text");
  }
};

// Single, bulk, drop, Print Screen and the tray's capture: each lands in the list, newest
// first, with its link; a row's copy button and "Tüm Linkleri Kopyala" put the links on the
// clipboard; the list is the same after a restart.
TEST_F(RecentUploadsTest, EveryFlowIsListedNewestFirstAndTheListSurvivesARestart) {
  auto& app = start_with_host(capture_facilities());
  app.captures().setup_print_screen_listener();
  ASSERT_TRUE(serve_until([] { return desktop::wait_for_window("Korvelle Uploader", 0).has_value(); }));
  lumastra::test::TkDialogAnswerer answerer;
  const auto sent_link = [] { return host_->base_url() + "/uploads/" + host_->requests().back()["file"]["filename"].get<std::string>(); };
  std::vector<std::string> links;

  app.uploads().upload_image(picture("tek.png"));
  ASSERT_TRUE(serve_until_uploads_end());
  links.push_back(sent_link());
  app.uploads().upload_multiple_images({picture("toplu_1.png"), picture("toplu_2.png")});
  ASSERT_TRUE(serve_until_uploads_end());
  links.push_back(host_->base_url() + "/uploads/" + host_->requests()[host_->requests().size() - 2]["file"]["filename"].get<std::string>());
  links.push_back(sent_link());
  app.main_window().file_drop().handle_drop(lumastra::DropEvent{picture("birakilan.png").string()});
  ASSERT_TRUE(serve_until_uploads_end());
  links.push_back(sent_link());
  ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
  ASSERT_TRUE(serve_until([&] { return app.upload_history().read().size() == 5; }));
  links.push_back(sent_link());
  app.captures().take_screenshot();
  ASSERT_TRUE(serve_until_uploads_end());
  links.push_back(sent_link());
  close_windows();
  ASSERT_EQ(app.upload_history().read().size(), 6u);
  const std::vector<std::string> newest_first(links.rbegin(), links.rend());

  const auto window = open_window();
  ASSERT_TRUE(window);
  expect_shows_links(*window, newest_first);
  const std::vector<std::string> flows{"Tray ekran görüntüsü", "Print Screen", "Sürükle bırak", "Toplu yükleme",
                                       "Toplu yükleme", "Tek resim"};
  for (std::size_t i = 0; i < flows.size(); ++i) EXPECT_TRUE(info_of(*window, i).ends_with(" · " + flows[i])) << info_of(*window, i);

  // The second row's copy button, clicked where it is on screen.
  const Widget copy = canvas_of(*window).child("row_1").child("copy_btn");
  ASSERT_TRUE(serve_until([&] { return copy.winfo("viewable") == "1"; }));
  ASSERT_EQ(run_command({"xdotool", "mousemove", std::to_string(copy.winfo_int("rootx") + copy.winfo_int("width") / 2),
                         std::to_string(copy.winfo_int("rooty") + copy.winfo_int("height") / 2), "click", "1"})
                .exit_code,
            0);
  EXPECT_TRUE(serve_until([&] { return clipboard_text() == newest_first[1]; }, 10s)) << clipboard_text();
  window->child("main_frame").child("button_frame").child("copy_all_btn").call({"invoke"});
  std::string all;
  for (const std::string& link : newest_first) all += (all.empty() ? "" : "\n") + link;
  EXPECT_TRUE(serve_until([&] { return clipboard_text() == all; }, 10s)) << clipboard_text();

  // A second ask raises the window that is there.
  app.tray().show_recent_uploads();
  serve(200ms);
  EXPECT_EQ(desktop::windows_titled(kTitle).size(), 1u);

  close_windows();
  app_.reset();
  start_with_host();
  const auto again = open_window();
  ASSERT_TRUE(again);
  expect_shows_links(*again, newest_first);
}

TEST_F(RecentUploadsTest, ADamagedHistoryIsReportedOnceAndReplacedByAGoodOneOnTheNextUpload) {
  const std::string old_link = "https://eski.test/uploads/eski.png";
  std::ofstream("upload_history.json") << "[\n{\"link\":\"" << old_link << "\",\"flow\":\"single\"},\n{\"link\": \x01 bozuk\n";
  auto& app = start_with_host();
  ::testing::internal::CaptureStdout();
  auto window = open_window();
  ASSERT_TRUE(window);
  expect_shows_links(*window, {old_link});
  close_windows();
  window = open_window();
  ASSERT_TRUE(window);
  close_windows();
  app.uploads().upload_image(picture("yeni.png"));
  ASSERT_TRUE(serve_until_uploads_end());
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string warning = "⚠️ Yükleme geçmişi bozuk, okunabilen 1 kayıt kullanılıyor: ";
  ASSERT_NE(output.find(warning), std::string::npos) << output;
  EXPECT_EQ(output.find(warning, output.find(warning) + 1), std::string::npos) << output;

  const lumastra::ParsedHistory parsed = lumastra::parse_history(read_file("upload_history.json"));
  EXPECT_FALSE(parsed.damage);
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.records[0].link, old_link);
  EXPECT_EQ(parsed.records[1].flow, UploadFlow::single);
}

// The box of a colour within one row of the window's picture.
std::optional<desktop::Box> colour_in_row(const lumastra::image::Rgba& picture, const Widget& row, int window_y,
                                          unsigned colour) {
  const int top = row.winfo_int("rooty") - window_y;
  const int height = row.winfo_int("height");
  lumastra::image::Rgba strip{picture.width, height, {}};
  const auto row_bytes = static_cast<std::ptrdiff_t>(picture.width) * 4;
  strip.pixels.assign(picture.pixels.begin() + row_bytes * top, picture.pixels.begin() + row_bytes * (top + height));
  return desktop::find_colour(strip, colour);
}

// 500 uploads with long names and links: the window opens with only the rows in view built,
// the texts cut in the middle, every button whole; the last row is built once scrolled to.
TEST_F(RecentUploadsTest, LongNamesAreCutAndEveryRowKeepsItsButtonsWhole) {
  fs::create_directories(work_ / "uploads");
  const std::string long_name = "çok_uzun_bir_dosya_adı_" + std::string(60, 'x') + "_tatil_fotoğrafları_🌸.png";
  std::vector<UploadRecord> records;
  for (int i = 0; i < 500; ++i) {
    const std::string server = "uzun_" + std::to_string(i) + "_" + std::string(80, 'y') + ".png";
    const fs::path copy = work_ / "uploads" / server;
    if (i >= 494) lumastra::image::write_screenshot_png(copy, lumastra::image::blank(1600, 900, {200, 120, 40}));
    records.push_back({"https://cok-uzun-bir-sunucu-adi.example.test/uploads/" + server, server,
                       i % 2 == 1 ? long_name : "kısa.png", "2026-12-14T21:30:05", UploadFlow::bulk, copy});
  }
  std::ofstream("upload_history.json") << lumastra::history_text(records);
  start_with_host();
  const auto window = open_window();
  ASSERT_TRUE(window);
  const Widget canvas = canvas_of(*window);
  ASSERT_TRUE(serve_until([&] { return canvas.child("row_0").exists(); }));
  std::size_t built = 0;
  for (int i = 0; i < 500; ++i) built += canvas.child("row_" + std::to_string(i)).exists() ? 1 : 0;
  EXPECT_LT(built, 20u);

  const Widget first = canvas.child("row_0");
  const std::string name = first.child("text_column").child("name_label").cget("-text");
  EXPECT_TRUE(name.starts_with("çok_uzun_bir")) << name;
  EXPECT_TRUE(name.ends_with("🌸.png")) << name;
  EXPECT_NE(name.find("…"), std::string::npos) << name;
  EXPECT_NE(first.child("text_column").child("link_label").cget("-text").find("…"), std::string::npos);

  const auto shown = desktop::wait_for_window(kTitle);
  ASSERT_TRUE(shown);
  // The rows in view with a local copy show its preview, made after the window opened.
  ASSERT_TRUE(serve_until([&] {
    for (int i = 0; i < 6; ++i)
      if (canvas.child("row_" + std::to_string(i)).child("preview_box").child("preview").cget("-image").empty()) return false;
    return true;
  }));
  desktop::move_pointer_away();
  // Drawn and handed to the X server before the picture is taken.
  window->update();
  const lumastra::image::Rgba picture = desktop::screenshot(*shown);
  const int canvas_right = canvas.winfo_int("rootx") - shown->x + canvas.winfo_int("width");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Widget row = canvas.child("row_" + std::to_string(i));
    const int wanted = row.child("copy_btn").winfo_int("reqheight") - 2 * std::stoi(row.child("copy_btn").cget("-highlightthickness"));
    for (const unsigned colour : {0x0078d4u, 0x28a745u}) {
      const auto box = colour_in_row(picture, row, shown->y, colour);
      ASSERT_TRUE(box) << std::hex << colour;
      EXPECT_GE(box->bottom - box->top + 1, wanted) << std::hex << colour;
      EXPECT_LT(box->right, canvas_right) << std::hex << colour;
    }
  }

  canvas.call({"yview", "moveto", 1.0});
  ASSERT_TRUE(serve_until([&] { return canvas.child("row_499").exists(); }));
  const std::string last = canvas.child("row_499").child("text_column").child("link_label").cget("-text");
  EXPECT_TRUE(last.starts_with("https://cok-uzun")) << last;
  EXPECT_TRUE(last.ends_with("yyy.png")) << last;
}

}  // namespace
