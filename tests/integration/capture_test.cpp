#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "console_lines.hpp"
#include "desktop.hpp"
#include "dunst.hpp"
#include "file_text.hpp"
#include "focused_window.hpp"
#include "hosted_app_test.hpp"
#include "image/open.hpp"
#include "time_stamp.hpp"
#include "tk_dialogs.hpp"
#include "xclip.hpp"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using lumastra::tk::Widget;
using nlohmann::json;
using namespace std::chrono_literals;

const char* const kResultTitle = "📷 Ekran Görüntüsü Yüklendi";
const char* const kRefused = "Ekran görüntüsü sunucuya yüklenemedi!";

std::string sha256_of(const fs::path& file) {
  return run_command({"sha256sum", file.string()}).output.substr(0, 64);
}

void press_print(int times = 1) {
  std::vector<std::string> argv{"xdotool", "key"};
  argv.insert(argv.end(), static_cast<std::size_t>(times), "Print");
  ASSERT_EQ(run_command(argv).exit_code, 0);
}

struct ScreenshotName {
  std::string stamp;
  int number = 1;  // 1: no "_N" before ".png"
};

std::optional<ScreenshotName> parse_screenshot_name(const std::string& name) {
  static const std::regex pattern(R"(screenshot_(\d{8}_\d{6})(?:_(\d+))?\.png)");
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return std::nullopt;
  return ScreenshotName{match[1], match[2].matched ? std::stoi(match[2]) : 1};
}

// How many pixels two images of the same size differ in, and where, for a short message.
std::string difference(const lumastra::image::Rgba& a, const lumastra::image::Rgba& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  std::size_t count = 0;
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x)) * 4;
      if (std::equal(&a.pixels[at], &a.pixels[at + 3], &b.pixels[at])) continue;
      ++count;
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ within (" + std::to_string(left) + "," + std::to_string(top) +
         ")-(" + std::to_string(right) + "," + std::to_string(bottom) + ")";
}

// Print Screen and the tray capture command with the real facilities of the desktop: the
// XInput2 hotkey pressed with xdotool, the MIT-SHM capture, the X11 clipboard, notifications
// through D-Bus, and the test image host over TLS.
class CaptureTest : public HostedAppTest {
 protected:
  void TearDown() override {
    // A result window's buttons hold its interpreter: close them so the main window can go.
    for (const Widget& window : child_result_windows()) window.destroy();
    for (const lumastra::tk::Interp& interp : own_result_windows()) interp.call({"destroy", "."});
    HostedAppTest::TearDown();
  }

  // Starts the program configured for the test host with its delays cut short, so that its
  // Print listener is set up with its start instead of a second later (a test of its own covers
  // that).
  lumastra::ModernImageUploader& start_app(const json& settings = json::object(),
                                           lumastra::AppOptions options = quick_options()) {
    ::testing::internal::CaptureStdout();
    auto& app = start_with_host(capture_facilities(), settings, std::move(options));
    EXPECT_TRUE(prints_in_order(::testing::internal::GetCapturedStdout(), {"Print Screen tuş dinleyicisi aktif"}));
    EXPECT_TRUE(serve_until([] { return desktop::wait_for_window("Korvelle Uploader", 0).has_value(); }));
    return app;
  }

  // Screenshot result windows made as children of the main window.
  std::vector<Widget> child_result_windows() const {
    std::vector<Widget> found;
    if (!app_ || !app_->root().alive()) return found;
    for (const Widget& child : app_->root().root().children())
      if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == kResultTitle)
        found.push_back(child);
    return found;
  }

  // Screenshot result windows that are root windows of their own.
  std::vector<lumastra::tk::Interp> own_result_windows() const {
    std::vector<lumastra::tk::Interp> found;
    for (const lumastra::tk::Interp& interp : lumastra::tk::Interp::all())
      if ((!app_ || interp != app_->root()) && interp.call({"wm", "title", "."}) == kResultTitle)
        found.push_back(interp);
    return found;
  }

  // Whether the window manager shows a result window under its exact title.
  static bool result_window_on_screen() {
    return serve_until([] { return desktop::wait_for_window(kResultTitle, 0).has_value(); });
  }

  static std::size_t request_count() { return host_->requests().size(); }

  // The name the last upload offered the host.
  static std::string last_sent_name() { return host_->requests().back()["file"]["filename"]; }

  // The window as it stands once its preview, made on a thread, has filled its box.
  void expect_shows(const Widget& window, const std::string& name, const std::string& link) const {
    ASSERT_TRUE(serve_until_uploads_end());
    EXPECT_EQ(window.run({"wm", "title", window}), kResultTitle);
    const Widget main_frame = window.child("main_frame");
    EXPECT_EQ(main_frame.child("title_label").cget("-text"), "✅ Ekran Görüntüsü Başarıyla Yüklendi!");
    EXPECT_EQ(main_frame.child("info_label").cget("-text"), "Dosya: " + name);
    EXPECT_EQ(main_frame.child("link_frame").child("link_text").call({"get", "1.0", "end-1c"}), link);
    const std::string photo = main_frame.child("preview_frame").child("image_label").cget("-image");
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(window.interp().call({"image", "width", photo}), "200");
    EXPECT_EQ(window.interp().call({"image", "height", photo}), "113");
  }

  // The screenshot the host was sent, kept in the uploads folder as sent: the whole screen.
  static void expect_kept_as_sent(const fs::path& dir, const json& sent) {
    const fs::path kept = dir / sent["filename"].get<std::string>();
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(sha256_of(kept), sent["sha256"]);
    const lumastra::image::Rgba image = lumastra::image::load_rgba(kept);
    EXPECT_EQ(image.width, 1920);
    EXPECT_EQ(image.height, 1080);
  }
};

TEST_F(CaptureTest, StartUpListensForPrintASecondAfterTheLoopStarts) {
  ::testing::internal::CaptureStdout();
  start_with_host(capture_facilities(), {{"auto_copy_link", false}}, lumastra::AppOptions{});
  const std::string at_start = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(at_start.find("Print Screen tuş dinleyicisi"), std::string::npos) << at_start;

  ::testing::internal::CaptureStdout();
  serve(1100ms);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Print Screen tuş dinleyicisi aktif\n"), std::string::npos) << output;
  ASSERT_TRUE(desktop::wait_for_window("Korvelle Uploader"));
  const std::size_t requests_before = request_count();
  press_print();
  ASSERT_TRUE(serve_until([&] { return !child_result_windows().empty(); }));
  EXPECT_EQ(request_count(), requests_before + 1);
}

TEST_F(CaptureTest, PrintUploadsTheScreenCopiesTheLinkAndOpensItsWindowBesideTheMainWindow) {
  auto& app = start_app({{"auto_copy_link", true}});
  lumastra::test::TkDialogAnswerer answerer;
  FocusedXWindow other;
  serve(300ms);
  // Nothing on the screen changes between this picture and the press.
  const lumastra::image::Rgba screen = desktop::screenshot({"root", 0, 0, 1920, 1080});
  const std::size_t requests_before = request_count();

  const std::string before = stamp_now();
  ::testing::internal::CaptureStdout();
  press_print();
  EXPECT_TRUE(other.receives_key_press(XK_Print));
  const bool shown = serve_until([&] { return !child_result_windows().empty(); });
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string after = stamp_now();
  ASSERT_TRUE(shown);
  EXPECT_NE(output.find("Print Screen tuşuna basıldı - Ekran görüntüsü alınıyor...\n"), std::string::npos) << output;

  ASSERT_EQ(request_count(), requests_before + 1);
  const std::string name = last_sent_name();
  const auto parsed = parse_screenshot_name(name);
  ASSERT_TRUE(parsed) << name;
  EXPECT_EQ(parsed->number, 1) << name;
  EXPECT_LE(before, parsed->stamp);
  EXPECT_LE(parsed->stamp, after);
  const lumastra::image::Rgba stored = lumastra::image::load_rgba(host_->dir() / "uploads" / name);
  EXPECT_EQ(stored.width, 1920);
  EXPECT_EQ(stored.height, 1080);
  EXPECT_EQ(difference(stored, screen), "");

  const std::string link = host_->base_url() + "/uploads/" + name;
  EXPECT_EQ(clipboard_text(), link);
  const std::vector<Widget> windows = child_result_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].run({"wm", "transient", windows[0]}), ".");
  EXPECT_EQ(windows[0].run({"wm", "geometry", windows[0]}), "500x400+710+340");
  expect_shows(windows[0], name, link);
  EXPECT_TRUE(result_window_on_screen());
  // The preview came from memory: the file is gone once the upload succeeded.
  EXPECT_TRUE(eventually([&] { return fs::is_empty(app.upload_dir()); }));
  EXPECT_TRUE(own_result_windows().empty());
  EXPECT_TRUE(answerer.message_boxes().empty());
}

TEST_F(CaptureTest, PrintDoesNothingWhileTheMainWindowIsHiddenAndCapturesOnceItIsShown) {
  auto& app = start_app({{"auto_copy_link", false}});
  lumastra::test::TkDialogAnswerer answerer;
  const std::string marker = "başka bir programın panosu";
  ClipboardHolder holder(marker);
  ASSERT_TRUE(eventually([&] { return clipboard_text() == marker; }));
  const std::size_t requests_before = request_count();

  app.main_window().hide_window();
  ASSERT_TRUE(serve_until([] { return desktop::wait_until_gone("Korvelle Uploader", 0); }));
  ::testing::internal::CaptureStdout();
  press_print();
  serve(1500ms);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(prints_no_line_with(output, {"Print Screen tuşuna basıldı", "Ekran görüntüsü", "Upload"}));
  EXPECT_EQ(request_count(), requests_before);
  EXPECT_TRUE(fs::is_empty(app.upload_dir()));
  EXPECT_TRUE(child_result_windows().empty());
  EXPECT_TRUE(own_result_windows().empty());
  EXPECT_TRUE(answerer.message_boxes().empty());

  app.main_window().show_main_window();
  ASSERT_TRUE(serve_until([] { return desktop::wait_for_window("Korvelle Uploader", 0).has_value(); }));
  press_print();
  ASSERT_TRUE(serve_until([&] { return !child_result_windows().empty(); }));
  serve(300ms);
  EXPECT_EQ(request_count(), requests_before + 1);
  const std::string name = last_sent_name();
  expect_shows(child_result_windows().at(0), name, host_->base_url() + "/uploads/" + name);
  // auto_copy_link is off: the clipboard keeps what the other program put there.
  EXPECT_EQ(clipboard_text(), marker);
  EXPECT_TRUE(eventually([&] { return fs::is_empty(app.upload_dir()); }));
}

// Desktops take Print with a modifier for screenshots of their own: that must publish nothing.
// Each chord is followed by a plain Print, whose upload comes after the chord's if there is one.
TEST_F(CaptureTest, OnlyPrintAloneUploadsTheScreen) {
  start_app();
  for (const char* chord : {"shift+Print", "ctrl+Print", "alt+Print", "super+Print"}) {
    SCOPED_TRACE(chord);
    const std::size_t requests_before = request_count();
    ASSERT_EQ(run_command({"xdotool", "key", chord, "Print"}).exit_code, 0);
    ASSERT_TRUE(serve_until([&] { return !child_result_windows().empty(); }));
    serve(500ms);
    EXPECT_EQ(request_count(), requests_before + 1);
    EXPECT_EQ(child_result_windows().size(), 1u);
    for (const Widget& window : child_result_windows()) window.destroy();
  }
}

TEST_F(CaptureTest, ARefusedUploadShowsTheErrorBoxAndKeepsTheFile) {
  auto& app = start_app({{"auto_copy_link", true}});
  lumastra::test::TkDialogAnswerer answerer;
  const std::string marker = "önceki pano";
  ClipboardHolder holder(marker);
  ASSERT_TRUE(eventually([&] { return clipboard_text() == marker; }));
  host_->set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "sunucu hatası"}});

  press_print();
  ASSERT_TRUE(serve_until([&] { return !answerer.message_boxes().empty(); }));
  const auto& box = answerer.message_boxes().front();
  EXPECT_EQ(box.title, "Hata");
  EXPECT_EQ(box.message, std::string(kRefused) + "\nSunucu 500 koduyla yanıt verdi.");
  EXPECT_EQ(box.icon, "error");

  expect_kept_as_sent(app.upload_dir(), host_->requests().back()["file"]);
  EXPECT_EQ(clipboard_text(), marker);
  EXPECT_TRUE(child_result_windows().empty());
  EXPECT_TRUE(own_result_windows().empty());
}

TEST_F(CaptureTest, AMainWindowHiddenDuringTheUploadGivesTheResultWindowARootOfItsOwn) {
  auto& app = start_app({{"auto_copy_link", true}});
  host_->set_behaviour({{"mode", "normal"}, {"delay_ms", 1500}});
  const std::size_t requests_before = request_count();

  press_print();
  // The host holds its answer while the hotkey thread waits for it.
  ASSERT_TRUE(serve_until([&] { return request_count() == requests_before + 1; }));
  app.main_window().hide_window();
  ASSERT_TRUE(serve_until([&] { return !own_result_windows().empty(); }));

  const std::vector<lumastra::tk::Interp> own = own_result_windows();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_NE(own[0], app.root());
  EXPECT_TRUE(child_result_windows().empty());
  const std::string name = last_sent_name();
  const std::string link = host_->base_url() + "/uploads/" + name;
  expect_shows(own[0].root(), name, link);
  EXPECT_TRUE(result_window_on_screen());
  EXPECT_EQ(clipboard_text(), link);
  EXPECT_TRUE(eventually([&] { return fs::is_empty(app.upload_dir()); }));
}

// The application goes while the hotkey thread waits for the host: its destructor waits for
// that thread, which ends the capture with the clipboard still there, and what the thread
// handed to the UI thread does nothing once the application is gone.
TEST_F(CaptureTest, AnApplicationDestroyedMidUploadWaitsForTheCaptureToEnd) {
  struct Case {
    const char* what;
    json behaviour;
    std::chrono::milliseconds idle_timeout;
    bool uploaded;
  };
  const Case cases[] = {
      {"the host answers late", {{"mode", "normal"}, {"delay_ms", 1500}}, 10s, true},
      {"the host never answers", {{"mode", "hang"}}, 1s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumastra::AppOptions options = quick_options();
    options.upload.idle_timeout = c.idle_timeout;
    auto& app = start_app({{"auto_copy_link", true}}, options);
    lumastra::test::TkDialogAnswerer answerer;
    const fs::path uploads = app.upload_dir();
    const std::string marker = "önceki pano";
    ClipboardHolder holder(marker);
    ASSERT_TRUE(eventually([&] { return clipboard_text() == marker; }));
    host_->set_behaviour(c.behaviour);
    const std::size_t requests_before = request_count();

    press_print();
    // The host has the screenshot and holds its answer while the hotkey thread waits for it.
    ASSERT_TRUE(serve_until([&] { return request_count() == requests_before + 1; }));
    const fs::path file = uploads / last_sent_name();
    ASSERT_TRUE(fs::exists(file));
    app_.reset();

    // An uploaded screenshot's file goes last, after its link went onto the clipboard.
    EXPECT_EQ(fs::exists(file), !c.uploaded);
    if (c.uploaded) {
      EXPECT_TRUE(holder.lost_clipboard(10s));
    } else {
      EXPECT_EQ(clipboard_text(), marker);
    }
    serve(300ms);
    EXPECT_TRUE(own_result_windows().empty());
    EXPECT_TRUE(answerer.message_boxes().empty());
  }
}

// The first upload hangs at the host: a press served beside it would reach the host before
// the first one is answered. Screenshots of the coming seconds already lie in the folder.
TEST_F(CaptureTest, TwoQuickPressesAreServedInTurnAndOverwriteNoScreenshot) {
  auto& app = start_app();
  lumastra::test::TkDialogAnswerer answerer;
  std::map<fs::path, std::string> earlier;
  for (std::time_t second = std::time(nullptr), last = second + 30; second <= last; ++second) {
    const fs::path file = app.upload_dir() / ("screenshot_" + stamp_at(second) + ".png");
    earlier[file] = "önceki ekran görüntüsü " + stamp_at(second);
    std::ofstream(file) << earlier[file];
  }
  host_->set_behaviour({{"mode", "hang"}});
  const std::size_t requests_before = request_count();

  press_print(2);
  ASSERT_TRUE(serve_until([&] { return request_count() > requests_before; }));
  serve(1000ms);
  EXPECT_EQ(request_count(), requests_before + 1);
  // Ends the hanging exchange; the second press is served now and refused as well.
  host_->set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "dolu"}});
  ASSERT_TRUE(serve_until([&] { return answerer.message_boxes().size() == 2; }));
  serve(300ms);

  const auto requests = host_->requests();
  ASSERT_EQ(requests.size(), requests_before + 2);
  std::vector<ScreenshotName> names;
  for (std::size_t i = requests_before; i < requests.size(); ++i) {
    const json& sent = requests[i]["file"];
    const std::string name = sent["filename"];
    SCOPED_TRACE(name);
    const auto parsed = parse_screenshot_name(name);
    ASSERT_TRUE(parsed);
    EXPECT_GE(parsed->number, 2);
    names.push_back(*parsed);
    expect_kept_as_sent(app.upload_dir(), sent);
  }
  EXPECT_TRUE(names[0].stamp < names[1].stamp || (names[0].stamp == names[1].stamp && names[0].number < names[1].number));
  for (const auto& [file, content] : earlier) EXPECT_EQ(read_file(file), content) << file;
  EXPECT_EQ(std::distance(fs::directory_iterator(app.upload_dir()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(earlier.size() + 2));
  for (const auto& box : answerer.message_boxes()) {
    EXPECT_EQ(box.title, "Hata");
    EXPECT_TRUE(box.message.starts_with(std::string(kRefused) + "\n")) << box.message;
  }
  EXPECT_TRUE(child_result_windows().empty());
}

TEST_F(CaptureTest, TheTrayCommandLinksWithTheUploadPathCopiesAnywayAndNotifies) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  auto& app = start_app({{"auto_copy_link", false}, {"upload_path", "/i/"}});
  lumastra::test::TkDialogAnswerer answerer;

  ::testing::internal::CaptureStdout();
  app.captures().take_screenshot();
  ASSERT_TRUE(serve_until_uploads_end());
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string name = last_sent_name();
  ASSERT_TRUE(parse_screenshot_name(name)) << name;
  const std::string link = host_->base_url() + "/i/" + name;
  EXPECT_EQ(clipboard_text(), link);
  const auto toast = wait_for_toast(dunst, "✅ Ekran görüntüsü yüklendi!");
  ASSERT_TRUE(toast);
  EXPECT_EQ(shown_text(toast->at("message").at("data")), "✅ Ekran görüntüsü yüklendi!\nLink kopyalandı: " + link);
  const fs::path kept = app.upload_dir() / name;
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(sha256_of(kept), host_->requests().back()["file"]["sha256"]);
  EXPECT_EQ(output.find("Ekran görüntüsü"), std::string::npos) << output;

  host_->set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "sunucu hatası"}});
  app.captures().take_screenshot();
  ASSERT_TRUE(serve_until_uploads_end());
  const auto refused = wait_for_toast(dunst, "❌ Hata");
  ASSERT_TRUE(refused);
  EXPECT_EQ(shown_text(refused->at("message").at("data")), std::string("❌ Hata\n") + kRefused);
  const fs::path refused_file = app.upload_dir() / last_sent_name();
  EXPECT_NE(refused_file, kept);
  EXPECT_EQ(sha256_of(refused_file), host_->requests().back()["file"]["sha256"]);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(clipboard_text(), link);
  EXPECT_TRUE(child_result_windows().empty());
  EXPECT_TRUE(answerer.message_boxes().empty());
}

TEST_F(CaptureTest, TheTrayHandOverRunsTheCommandOnTheUiThreadWhileTheMainWindowLives) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  auto& app = start_app();
  const std::size_t requests_before = request_count();

  std::thread([&] { app.captures().safe_take_screenshot(); }).join();
  // Nothing ran on the calling thread: the command waits for the UI thread's loop.
  EXPECT_EQ(request_count(), requests_before);
  ASSERT_TRUE(serve_until([&] { return request_count() == requests_before + 1; }));
  ASSERT_TRUE(serve_until_uploads_end());
  const std::string name = last_sent_name();
  EXPECT_TRUE(wait_for_toast(dunst, "✅ Ekran görüntüsü yüklendi!"));
  EXPECT_EQ(clipboard_text(), host_->base_url() + "/uploads/" + name);
  EXPECT_TRUE(fs::exists(app.upload_dir() / name));

  // Another root window keeps the loop running once the main window is gone.
  const lumastra::tk::Interp bystander = lumastra::tk::Interp::create();
  bystander.root().withdraw();
  app.root().call({"destroy", "."});
  ::testing::internal::CaptureStdout();
  std::thread([&] { app.captures().safe_take_screenshot(); }).join();
  serve(1000ms);
  EXPECT_TRUE(prints_in_order(::testing::internal::GetCapturedStdout(), {"Ana pencere bulunamadı, screenshot alınamadı"}));
  EXPECT_EQ(request_count(), requests_before + 1);
  bystander.call({"destroy", "."});
}

}  // namespace

namespace {

// A desktop without a screen capture facility: both commands fail the ordinary way and
// nothing is sent.
TEST_F(CaptureTest, WithoutAScreenCaptureFacilityBothCommandsReportTheFailure) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  auto& app = start_with_host(desktop_facilities());
  lumastra::test::TkDialogAnswerer answerer;
  const std::size_t requests_before = request_count();

  app.captures().take_screenshot();
  ASSERT_TRUE(serve_until_uploads_end());
  const auto toast = wait_for_toast(dunst, "❌ Hata");
  ASSERT_TRUE(toast);
  EXPECT_EQ(shown_text(toast->at("message").at("data")), "❌ Hata\nEkran görüntüsü alınamadı: no screen capture facility");

  ::testing::internal::CaptureStdout();
  app.captures().auto_screenshot();
  serve(300ms);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Otomatik ekran görüntüsü hatası: no screen capture facility"), std::string::npos) << output;
  EXPECT_EQ(request_count(), requests_before);
}

}  // namespace
