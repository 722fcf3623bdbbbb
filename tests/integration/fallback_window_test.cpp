#include <fstream>
#include <map>
#include <memory>

#include <sstream>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "tk_dialogs.hpp"
#include "x_resources.hpp"
#include "output_and_packing.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::tk::Widget;
using namespace std::chrono_literals;

const std::string kFallbackTitle = "Lumastra - Fallback";
const std::string kMainTitle = "Korvelle Uploader";
const std::string kInformation =
    "📋 Hata Bilgileri:\n• Ana pencere oluşturulamadı\n• Fallback modunda çalışıyor\n"
    "• Print Screen tuşu çalışmayabilir\n• Resim yükleme özelliği sınırlı\n\n💡 Çözüm:\n"
    "• 'Ana Pencereyi Yeniden Dene' butonuna tıklayın\n• Veya uygulamayı yeniden başlatın\n";

// Clicks a widget in its middle, as a user would, through the X server.
void click(const Widget& widget) {
  const int x = widget.winfo_int("rootx") + widget.winfo_int("width") / 2;
  const int y = widget.winfo_int("rooty") + widget.winfo_int("height") / 2;
  run_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

// Runs an operation that makes the fallback window and then serves it, and ends that loop
// as soon as it starts, so that the test goes on driving the program.
void returning_from_its_loop(const std::function<void()>& operation) {
  lumastra::tk::after(0ms, [] { lumastra::tk::request_end(); });
  operation();
}

bool viewable(const std::string& title) {
  for (const desktop::Window& window : desktop::windows_titled(title))
    if (window.viewable) return true;
  return false;
}

class FallbackWindowTest : public HostedAppTest {
 protected:
  // A file stands where the uploads folder goes, so start-up fails before the main window.
  lumastra::ModernImageUploader& start_without_uploads_folder() {
    std::ofstream(work_ / "uploads") << "not a folder";
    return start({});
  }

  Widget fallback(const std::string& path) const { return Widget(app_->fallback_window(), path); }

  // Serves until the fallback window stands in its final place, so that the toolkit knows
  // where its buttons are on the screen.
  static bool serve_until_fallback_stands() {
    const bool placed = serve_until([] {
      for (const desktop::Window& window : desktop::windows_titled(kFallbackTitle))
        if (window.viewable && window.frame_x == (1920 - 500) / 2 && window.frame_y == (1080 - 400) / 2) return true;
      return false;
    });
    serve(50ms);
    return placed;
  }
};

TEST_F(FallbackWindowTest, AStartThatFailsBeforeTheMainWindowOpensTheFallbackWindow) {
  const std::string output = captured([&] { start_without_uploads_folder(); });
  EXPECT_NE(output.find("Uygulama başlatma hatası: "), std::string::npos) << output;
  EXPECT_TRUE(output.ends_with("\nFallback window oluşturuluyor...\nFallback window başarıyla oluşturuldu\n")) << output;
  EXPECT_TRUE(app_->root().empty());
  ASSERT_TRUE(app_->fallback_window().alive());

  const Widget root = fallback(".");
  EXPECT_EQ(root.run({"wm", "title", "."}), kFallbackTitle);
  EXPECT_EQ(root.cget("-bg"), "#ffffff");
  EXPECT_NE(root.run({"wm", "protocol", ".", "WM_DELETE_WINDOW"}), "");

  struct Row {
    std::string path;
    const char* kind;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> packing;
  };
  const std::string button_font = "{Segoe UI} 10 bold";
  const std::map<std::string, std::string> button_look = {
      {"-font", button_font}, {"-fg", "white"}, {"-relief", "flat"}, {"-bd", "0"}, {"-pady", "10"}};
  auto button = [&](const char* text, const char* background) {
    auto options = button_look;
    options["-text"] = text;
    options["-bg"] = background;
    return options;
  };
  const Row rows[] = {
      {".content", "Frame", {{"-bg", "#ffffff"}, {"-padx", "20"}, {"-pady", "20"}}, {{"-fill", "both"}, {"-expand", "1"}}},
      {".content.title", "Label", {{"-text", "🖼️ Lumastra"}, {"-font", "{Segoe UI} 18 bold"}, {"-bg", "#ffffff"}, {"-fg", "#1565c0"}},
       {{"-pady", "10"}}},
      {".content.message", "Label",
       {{"-text", "Ana pencere yüklenemedi.\nFallback modunda çalışıyor."}, {"-font", "{Segoe UI} 12"}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}},
       {{"-pady", "10"}}},
      {".content.buttons", "Frame", {{"-bg", "#ffffff"}}, {{"-pady", "10"}}},
      {".content.buttons.retry", "Button", button("🔄 Ana Pencereyi Yeniden Dene", "#0078d4"), {{"-side", "left"}, {"-padx", "0 10"}}},
      {".content.buttons.settings", "Button", button("⚙️ Ayarlar", "#28a745"), {{"-side", "left"}, {"-padx", "0 10"}}},
      {".content.buttons.quit", "Button", button("❌ Çıkış", "#dc3545"), {{"-side", "left"}, {"-padx", "0"}}},
      {".content.info", "Text",
       {{"-font", "{Segoe UI} 9"}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"}, {"-height", "8"}, {"-wrap", "word"}, {"-state", "disabled"}},
       {{"-fill", "both"}, {"-expand", "1"}, {"-pady", "10 0"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Widget widget = fallback(row.path);
    ASSERT_TRUE(widget.exists());
    EXPECT_EQ(widget.winfo("class"), row.kind);
    for (const auto& [option, value] : row.options) EXPECT_EQ(widget.cget(option), value) << option;
    const auto packing = pack_info(widget);
    for (const auto& [option, value] : row.packing) EXPECT_EQ(packing.at(option), value) << option;
  }
  EXPECT_EQ(root.run({"pack", "slaves", ".content"}), ".content.title .content.message .content.buttons .content.info");
  EXPECT_EQ(root.run({"pack", "slaves", ".content.buttons"}), ".content.buttons.retry .content.buttons.settings .content.buttons.quit");
  EXPECT_EQ(fallback(".content.info").call({"get", "1.0", "end-1c"}), kInformation);
}

// What the user sees at each scale: the window centred, the three buttons in one row under the
// labels, each whole in its own colour. Faces wider than the row allows take side padding from
// the buttons, never a piece of a button.
class FallbackWindowAtDpiTest : public AtDesktopDpi<FallbackWindowTest> {};
INSTANTIATE_AT_DESKTOP_DPIS(FallbackWindowAtDpiTest);

TEST_P(FallbackWindowAtDpiTest, TheWindowStandsCentredWithThreeWholeButtons) {
  start_without_uploads_folder();
  serve(300ms);
  const auto window = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, px(500));
  EXPECT_EQ(window->height, px(400));
  const auto placed = desktop::wait_for_frame_at(*window, (1920 - px(500)) / 2, (1080 - px(400)) / 2);
  EXPECT_EQ(placed.frame_x, (1920 - px(500)) / 2);
  EXPECT_EQ(placed.frame_y, (1080 - px(400)) / 2);

  desktop::move_pointer_away();
  serve(100ms);
  const auto shot = desktop::screenshot(placed);
  expect_texts_whole(fallback("."));
  struct Spot {
    const char* name;
    unsigned colour;
  };
  const Spot spots[] = {{"retry", 0x0078d4}, {"settings", 0x28a745}, {"quit", 0xdc3545}};
  std::optional<desktop::Box> previous;
  int padding = -1;
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.name);
    const Widget button = fallback(".content.buttons." + std::string(spot.name));
    expect_whole_button(shot, button, spot.colour);
    const auto box = desktop::find_colour(shot, spot.colour);
    ASSERT_TRUE(box);
    const int ring = std::stoi(button.cget("-highlightthickness"));
    EXPECT_GE(box->left, px(20));
    EXPECT_LE(box->right, px(500) - px(20) - 1);
    if (previous) {
      EXPECT_EQ(box->top, previous->top);
      EXPECT_EQ(box->left, previous->right + 1 + px(10) + 2 * ring);
    }
    previous = box;
    const int own = std::stoi(button.cget("-padx"));
    if (padding >= 0) {
      EXPECT_EQ(own, padding);
    }
    padding = own;
  }
  EXPECT_LE(padding, px(20));
  // Padding is given up only when the row would not fit with the full 20 pixels of the scale.
  const Widget row = fallback(".content.buttons");
  if (padding < px(20)) {
    EXPECT_GT(row.winfo_int("reqwidth") + 6 * (px(20) - padding), px(500) - 2 * px(20));
  }
  const int row_left = fallback(".content.buttons.retry").winfo_int("rootx") - placed.x;
  EXPECT_NEAR(row_left + row.winfo_int("reqwidth") / 2, px(250), 1);
}

// Every line of the information text stands whole inside the window's 400 pixels.
// A retried main window uploads where the configuration says, though the start failed at the
// uploads folder, the step before the configuration is read: else a picture meant for the
// user's own host would go to the built-in one.
TEST_F(FallbackWindowTest, AStartThatFailsAtTheUploadsFolderStillReadsTheConfiguration) {
  std::ofstream(work_ / "uploads") << "not a folder";
  const std::string output = captured([&] { start_with_host(); });
  EXPECT_NE(output.find("Uygulama başlatma hatası: "), std::string::npos) << output;
  ASSERT_TRUE(app_->fallback_window().alive());
  EXPECT_EQ(app_->config()["server_url"], host_->base_url());
  EXPECT_EQ(app_->config()["upload_endpoint"], host_->upload_endpoint());
}

TEST_F(FallbackWindowTest, TheWholeInformationTextShows) {
  start_without_uploads_folder();
  serve(300ms);
  const auto window = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(window);
  const Widget info = fallback(".content.info");
  EXPECT_LE(info.winfo_int("rooty") + info.winfo_int("height"), window->y + window->height);
  // The lowest row of pixels that shows text, inside the border, focus ring and padding.
  const int bottom = info.winfo_int("height") - std::stoi(info.cget("-bd")) - std::stoi(info.cget("-highlightthickness")) -
                     std::stoi(info.cget("-pady"));
  const int lines = std::stoi(info.call({"count", "-lines", "1.0", "end-1c"}));
  EXPECT_EQ(lines, 9);
  for (int line = 1; line <= lines; ++line) {
    SCOPED_TRACE(line);
    std::istringstream box(info.call({"dlineinfo", std::to_string(line) + ".0"}));
    int x = 0, y = -1, width = 0, height = 0;
    box >> x >> y >> width >> height;
    ASSERT_GE(y, 0) << "not shown";
    EXPECT_LE(y + height, bottom);
  }
}

TEST_F(FallbackWindowTest, ASecondCallWhileOneExistsOnlySaysSo) {
  start_without_uploads_folder();
  const lumastra::tk::Interp first = app_->fallback_window();
  // A loop run by the call would serve this task at once.
  auto served = std::make_shared<bool>(false);
  auto waiting = std::make_shared<bool>(true);
  lumastra::tk::after(0ms, [served, waiting] {
    if (!*waiting) return;
    *served = true;
    lumastra::tk::request_end();
  });
  const std::string output = captured([&] { app_->fallback().create_fallback_window(); });
  *waiting = false;
  EXPECT_TRUE(prints_in_order(output, {"Fallback window oluşturuluyor...", "Fallback window zaten mevcut"}));
  EXPECT_TRUE(prints_no_line_with(output, {"başarıyla"}));
  EXPECT_FALSE(*served);
  EXPECT_EQ(app_->fallback_window(), first);
  serve(200ms);
  EXPECT_TRUE(desktop::wait_for_count(kFallbackTitle, 1));
}

TEST_F(FallbackWindowTest, RetryShowsAHiddenMainWindowAndBuildsNothing) {
  auto& app = start({});
  serve(300ms);
  const auto main = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(main);
  desktop::key(*main, "Escape");
  ASSERT_TRUE(serve_until([] { return !viewable(kMainTitle); }));
  const lumastra::tk::Interp main_window = app.root();

  returning_from_its_loop([&] { app.fallback().create_fallback_window(); });
  ASSERT_TRUE(serve_until_fallback_stands());
  click(fallback(".content.buttons.retry"));
  const std::string output = captured([&] {
    EXPECT_TRUE(serve_until([&] { return !app.fallback_window().alive() && viewable(kMainTitle); }));
  });
  EXPECT_TRUE(prints_in_order(output, {"Ana pencere yeniden oluşturulmaya çalışılıyor...", "Ana pencere başarıyla yeniden oluşturuldu!"}));
  EXPECT_TRUE(app.fallback_window().empty());
  EXPECT_EQ(app.root(), main_window);
  EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone(kFallbackTitle, 0); }));
  const auto shown = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->id, main->id);
  EXPECT_TRUE(serve_until([&] { return desktop::is_active_on_top(*shown); }));
}

// A retry whose build fails half-way leaves that window standing and a new fallback window,
// made in a loop nested in the retry. The next retry finds the half-built window and shows it
// rather than building another.
TEST_F(FallbackWindowTest, AFailedRetryEndsInANewFallbackWindowAndTheNextShowsTheHalfBuiltOne) {
  XResources broken(kBrokenMainWindow);
  auto& app = start_without_uploads_folder();
  const lumastra::tk::Interp first = app.fallback_window();
  ASSERT_TRUE(serve_until_fallback_stands());
  click(fallback(".content.buttons.retry"));
  std::string output = captured([&] {
    EXPECT_TRUE(serve_until([&] { return app.fallback_window().alive() && !(app.fallback_window() == first); }));
  });
  EXPECT_TRUE(prints_in_order(output, {"Ana pencere yeniden oluşturulmaya çalışılıyor...",
                                       "Ana pencere yeniden oluşturma hatası: unknown color name \"kein-renk\"",
                                       "Fallback window oluşturuluyor...", "Fallback window başarıyla oluşturuldu"}));
  EXPECT_FALSE(first.alive());
  const lumastra::tk::Interp half_built = app.root();
  ASSERT_TRUE(half_built.alive());
  EXPECT_FALSE(Widget(half_built, ".main_container").exists());

  broken.remove();
  ASSERT_TRUE(serve_until_fallback_stands());
  click(fallback(".content.buttons.retry"));
  output = captured([&] { EXPECT_TRUE(serve_until([&] { return app.fallback_window().empty(); })); });
  EXPECT_TRUE(prints_in_order(output, {"Ana pencere yeniden oluşturulmaya çalışılıyor...", "Ana pencere başarıyla yeniden oluşturuldu!"}));
  EXPECT_EQ(app.root(), half_built);
  EXPECT_FALSE(Widget(half_built, ".main_container").exists());
}

// The result windows below a main window.
std::vector<Widget> result_windows_of(const lumastra::tk::Interp& main_window) {
  std::vector<Widget> found;
  if (!main_window.alive()) return found;
  for (const Widget& child : main_window.root().children())
    if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == "✅ Resim Yüklendi")
      found.push_back(child);
  return found;
}

// A start whose main window fails half-way shows what was built. The user closes that window,
// which had not got its close handling yet, so the toolkit destroys it while the loop runs; the
// guarded loop then finds no main window and opens the fallback window, whose close request
// builds a new main window, now that the cause is gone, that uploads with the loaded settings.
TEST_F(FallbackWindowTest, AfterTheMainWindowIsLostTheCloseRequestBringsANewOneThatUploads) {
  XResources broken(kBrokenMainWindow);
  ::testing::internal::CaptureStdout();
  auto& app = start_with_host();
  std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Uygulama başlatma hatası: unknown color name \"kein-renk\""), std::string::npos) << output;
  EXPECT_EQ(output.find("Manuel açılış"), std::string::npos) << output;
  serve(300ms);
  const auto lost = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(lost);
  broken.remove();
  desktop::close(*lost);
  ASSERT_TRUE(serve_until([&] { return !app.root().alive(); }));

  output = captured([&] { returning_from_its_loop([&] { app.safe_mainloop(); }); });
  EXPECT_TRUE(prints_in_order(output, {"Ana pencere bulunamadı, fallback window oluşturuluyor...",
                                       "Fallback window oluşturuluyor...", "Fallback window başarıyla oluşturuldu"}));
  const auto fallback_window = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(fallback_window);
  desktop::close(*fallback_window);
  output = captured([&] { EXPECT_TRUE(serve_until([&] { return viewable(kMainTitle); })); });
  EXPECT_TRUE(prints_in_order(output, {"Fallback window kapatılmaya çalışılıyor...",
                                       "Ana pencere yeniden oluşturulmaya çalışılıyor...",
                                       "Ana pencere başarıyla yeniden oluşturuldu!"}));
  EXPECT_TRUE(app.fallback_window().empty());
  EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone(kFallbackTitle, 0); }));
  const auto rebuilt = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt->id, lost->id);
  // In its corner, raised and focused; the toolkit moves it while it serves.
  EXPECT_TRUE(serve_until([&] {
    const auto now = desktop::refresh(*rebuilt);
    return now && now->frame_x == 1920 - 380 - 20 && now->frame_y == 1080 - 320 - 60 &&
           desktop::is_active_on_top(*rebuilt);
  }));

  // The new window's upload button uploads a picked picture to the host.
  const fs::path picture = work_ / "resim.png";
  const auto png = lumastra::image::encode_png(lumastra::image::blank(40, 30, {10, 120, 200}));
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  lumastra::test::TkDialogAnswerer answerer;
  answerer.answer_file_dialog({picture.string()});
  const std::size_t requests_before = host_->requests().size();
  // Once the window shows its toolbar (the green of "📁 Toplu"), serving its events meanwhile:
  // it maps before it is drawn.
  desktop::move_pointer_away();
  ASSERT_TRUE(serve_until([&] { return desktop::find_colour(desktop::screenshot(*rebuilt), 0x4caf50).has_value(); }));
  click(Widget(app.root(), ".main_container.toolbar_container.toolbar.left_buttons.upload_btn"));
  output = captured([&] { EXPECT_TRUE(serve_until([&] { return !result_windows_of(app.root()).empty(); })); });
  EXPECT_EQ(answerer.file_dialogs().size(), 1u) << output;
  const auto requests = host_->requests();
  ASSERT_EQ(requests.size(), requests_before + 1);
  const std::string name = requests.back()["file"]["filename"];
  EXPECT_TRUE(host_->stored_file(name) == std::string(png.begin(), png.end()));
  for (const Widget& window : result_windows_of(app.root())) window.destroy();
}

}  // namespace
