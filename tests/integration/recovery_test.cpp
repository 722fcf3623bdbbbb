#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "installation.hpp"
#include "x_resources.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kFallbackTitle = "Lumastra - Fallback";
const std::string kMainTitle = "Korvelle Uploader";
const std::string kSettingsTitle = "⚙️ Basit Ayarlar";
const std::string kFallbackMade = "Fallback window oluşturuluyor...\nFallback window başarıyla oluşturuldu\n";

void click_colour(const desktop::Window& window, unsigned colour) {
  const auto box = desktop::wait_for_colour(window, colour);
  ASSERT_TRUE(box) << std::hex << colour;
  desktop::click(window, box->centre_x(), box->centre_y());
}

bool stands_centred(const desktop::Window& window, int width, int height) {
  const auto placed = desktop::wait_for_frame_at(window, (1920 - width) / 2, (1080 - height) / 2);
  return placed.width == width && placed.height == height && placed.frame_x == (1920 - width) / 2 &&
         placed.frame_y == (1080 - height) / 2;
}

// Whether the output that follows its first `seen` characters comes to hold `text`.
bool wait_for_new_output(const AppProcess& app, std::size_t seen, const std::string& text) {
  return eventually([&] { return app.output().find(text, seen) != std::string::npos; }, 15s);
}

class Recovery : public Installation {
 protected:
  // A file stands where the uploads folder goes: start-up fails before the main window.
  std::unique_ptr<AppProcess> start_without_uploads_folder() {
    std::ofstream(program_dir_ / "uploads") << "not a folder";
    return start();
  }
};

TEST_F(Recovery, StartUpFailuresBeforeTheMainWindowOpenTheFallbackWindow) {
  struct Case {
    const char* cause;
    std::function<void()> arrange;
    bool needs_ordinary_user;  // the superuser writes into any folder
  };
  const Case cases[] = {
      {"a file where the uploads folder goes", [&] { std::ofstream(program_dir_ / "uploads") << "x"; }, false},
      {"a program folder without write permission",
       [&] { fs::permissions(program_dir_, fs::perms::owner_read | fs::perms::owner_exec); }, true},
      {"a configuration that is not an object", [&] { write_work_file("korvelle_config.json", "[1, 2, 3]"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    if (c.needs_ordinary_user && ::geteuid() == 0) continue;
    install(base_ / c.cause);
    fs::remove(work_ / "korvelle_config.json");
    c.arrange();
    auto app = start();
    const auto window = desktop::wait_for_window(kFallbackTitle);
    ASSERT_TRUE(window) << app->output() << app->errors();
    EXPECT_TRUE(stands_centred(*window, 500, 400));
    // The window maps before its line is printed.
    EXPECT_TRUE(wait_for_new_output(*app, 0, kFallbackMade)) << app->output();
    const std::string output = app->output();
    EXPECT_NE(output.find("Uygulama başlatma hatası: "), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with(kFallbackMade)) << output;
    EXPECT_TRUE(desktop::windows_titled(kMainTitle).empty());
    for (unsigned colour : {0x0078d4u, 0x28a745u, 0xdc3545u})
      EXPECT_TRUE(desktop::wait_for_colour(*window, colour)) << std::hex << colour;
    fs::permissions(program_dir_, fs::perms::owner_all, fs::perm_options::add);
  }
}

// The close request retries. While the main window cannot be built, a new fallback window
// takes the old one's place, beside the half-built main window. Once the cause is gone and
// that half-built window has been closed, the next close request brings a whole main window,
// raised and focused, served by the same process. The start failed before the hotkey step:
// Print Screen does nothing.
TEST_F(Recovery, TheCloseRequestRetriesUntilTheMainWindowCanBeBuilt) {
  auto app = start_without_uploads_folder();
  const auto first = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(first) << app->output() << app->errors();

  auto broken = std::make_unique<XResources>(kBrokenMainWindow);
  // The window maps before its line is printed: the retry's lines are counted from there.
  ASSERT_TRUE(wait_for_new_output(*app, 0, kFallbackMade)) << app->output();
  std::size_t seen = app->output().size();
  desktop::close(*first);
  ASSERT_TRUE(wait_for_new_output(*app, seen, kFallbackMade)) << app->output();
  ASSERT_TRUE(desktop::wait_for_count(kFallbackTitle, 1));
  std::string output = app->output().substr(seen);
  EXPECT_TRUE(output.starts_with("Fallback window kapatılmaya çalışılıyor...\nAna pencere yeniden oluşturulmaya çalışılıyor...\n"))
      << output;
  EXPECT_NE(output.find("Ana pencere yeniden oluşturma hatası: unknown color name \"kein-renk\"\n" + kFallbackMade),
            std::string::npos)
      << output;
  const auto second = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(second);
  EXPECT_NE(second->id, first->id);
  EXPECT_FALSE(desktop::refresh(*first));
  EXPECT_TRUE(stands_centred(*second, 500, 400));
  const auto half_built = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(half_built);

  // The half-built window never got its own close handling: closing it destroys it.
  broken.reset();
  desktop::close(*half_built);
  ASSERT_TRUE(desktop::wait_until_gone(kMainTitle));
  seen = app->output().size();
  desktop::close(*second);
  const auto main = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(main) << app->output();
  EXPECT_TRUE(wait_for_new_output(*app, seen, "Ana pencere başarıyla yeniden oluşturuldu!\n"));
  output = app->output().substr(seen);
  EXPECT_TRUE(output.starts_with("Fallback window kapatılmaya çalışılıyor...\nAna pencere yeniden oluşturulmaya çalışılıyor...\n"))
      << output;
  EXPECT_TRUE(desktop::wait_until_gone(kFallbackTitle));
  EXPECT_TRUE(eventually([&] { return desktop::is_active_on_top(*main); }));
  const auto placed = desktop::wait_for_frame_at(*main, 1920 - 380 - 20, 1080 - 320 - 60);
  EXPECT_EQ(placed.frame_x, 1920 - 380 - 20);
  EXPECT_EQ(placed.frame_y, 1080 - 320 - 60);

  desktop::key(*main, "Print");
  EXPECT_FALSE(app->wait_for_output("Print Screen", 2s)) << app->output();
  // The whole window is served: Escape hides it.
  desktop::key(*main, "Escape");
  EXPECT_TRUE(desktop::wait_until_gone(kMainTitle));
  app->signal(SIGINT);
  EXPECT_EQ(app->wait_for_exit(), 0);
}

TEST_F(Recovery, EachLimitedSettingsWindowClosesOnlyItself) {
  auto app = start_without_uploads_folder();
  const auto window = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(window) << app->output() << app->errors();
  // The first settings window stands over the button: each press raises the fallback window.
  const auto button = desktop::wait_for_colour(*window, 0x28a745);
  ASSERT_TRUE(button);
  for (std::size_t press = 1; press <= 2; ++press) {
    desktop::click(*window, button->centre_x(), button->centre_y());
    ASSERT_TRUE(desktop::wait_for_count(kSettingsTitle, press)) << press;
  }
  const auto settings = desktop::windows_titled(kSettingsTitle);
  ASSERT_EQ(settings.size(), 2u);
  for (const desktop::Window& each : settings) EXPECT_TRUE(stands_centred(each, 400, 300));

  // The two cover each other; each is raised to be seen. "Kapat" stands whole, with room below.
  for (const desktop::Window& each : {settings[1], settings[0]}) {
    run_command({"xdotool", "windowactivate", "--sync", each.id});
    const auto close = desktop::wait_for_colour(each, 0x0078d4);
    ASSERT_TRUE(close);
    EXPECT_LT(close->bottom, 300 - 20);
    desktop::click(each, close->centre_x(), close->centre_y());
    EXPECT_TRUE(eventually([&] { return !desktop::refresh(each); }));
    if (each.id == settings[1].id) {
      EXPECT_TRUE(desktop::refresh(settings[0]));
    }
  }
  EXPECT_TRUE(desktop::wait_until_gone(kSettingsTitle));
  EXPECT_TRUE(desktop::wait_for_window(kFallbackTitle));
  EXPECT_EQ(app->output().find("Fallback settings hatası"), std::string::npos);
}

TEST_F(Recovery, QuitFromTheFallbackWindowEndsWithStatusZero) {
  auto app = start_without_uploads_folder();
  const auto window = desktop::wait_for_window(kFallbackTitle);
  ASSERT_TRUE(window) << app->output() << app->errors();
  click_colour(*window, 0xdc3545);
  EXPECT_EQ(app->wait_for_exit(), 0);
  EXPECT_TRUE(app->output().ends_with(kFallbackMade + "Uygulama güvenli şekilde kapatılıyor...\nUygulama kapatıldı\n"))
      << app->output();
}

// When not even the fallback window can be made, the program waits, printing a line a second,
// until it is ended from outside.
TEST_F(Recovery, WithoutAnyWindowTheProgramWaits) {
  struct Case {
    const char* cause;
    const char* display;
    const char* resources;
    bool block_uploads;
  };
  const Case cases[] = {
      {"no display to show a window on", ":4049", nullptr, false},
      {"a fallback window whose content cannot be made", nullptr, "*info.background:\tkein-renk\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    std::optional<XResources> resources;
    if (c.resources) resources.emplace(c.resources);
    const std::string display = std::getenv("DISPLAY");
    if (c.display) ::setenv("DISPLAY", c.display, 1);
    fs::remove_all(program_dir_ / "uploads");
    auto app = c.block_uploads ? start_without_uploads_folder() : start();
    ::setenv("DISPLAY", display.c_str(), 1);

    EXPECT_TRUE(app->wait_for_output("Bekleniyor...\nBekleniyor...\n", 15s)) << app->output() << app->errors();
    const std::string output = app->output();
    EXPECT_NE(output.find("Fallback window oluşturuluyor...\nFallback window da oluşturulamadı: "), std::string::npos)
        << output;
    EXPECT_NE(output.find("\nUygulama kritik hata durumunda bekliyor...\nBekleniyor...\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("başarıyla"), std::string::npos) << output;
    app->signal(SIGINT);
    EXPECT_EQ(app->wait_for_exit(), 0);
  }
}

// The coloured height of a button made with these options in this process, whose toolkit
// takes the same DPI as the program's: what it asks for less its focus ring.
int button_height(const lumastra::tk::Options& options) {
  const lumastra::tk::Interp probe = lumastra::tk::Interp::create();
  probe.root().withdraw();
  const lumastra::tk::Widget button = probe.root().button("probe", options);
  return button.winfo_int("reqheight") - 2 * std::stoi(button.cget("-highlightthickness"));
}

// The last resort for a failure that escapes start-up, seen in a process of its own at each
// scale: centred at its size times the scale, both buttons whole.
class CriticalErrorWindowAtDpi : public AtDesktopDpi<::testing::Test> {};
INSTANTIATE_AT_DESKTOP_DPIS(CriticalErrorWindowAtDpi);

TEST_P(CriticalErrorWindowAtDpi, ShowsTheFailureOpensDetailsAndEndsWithStatusOne) {
  using namespace lumastra::tk::literals;
  const fs::path work = fs::temp_directory_path();
  AppProcess app(CRITICAL_ERROR_DRIVER, work);
  const auto window = desktop::wait_for_window("Kritik Hata");
  ASSERT_TRUE(window) << app.output() << app.errors();
  EXPECT_TRUE(app.output().starts_with("Kritik hata: konfigürasyon okunamadı\n")) << app.output();
  EXPECT_TRUE(stands_centred(*window, px(500), px(300)));

  // The yellow button opens a details window each time; the white one, lowest of all white,
  // ends the run. Below the yellow one, white is that button's alone.
  const auto details = desktop::wait_for_colour(*window, 0xffc107);
  ASSERT_TRUE(details);
  const auto shot = desktop::screenshot(*window);
  const auto close = desktop::find_colour(crop(shot, {0, details->bottom + 1, shot.width - 1, shot.height - 1}), 0xffffff);
  ASSERT_TRUE(close);
  EXPECT_EQ(details->bottom - details->top + 1,
            button_height({{"-text", "Hata Detayları"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bd", 0}, {"-pady", 10_px}}));
  EXPECT_EQ(close->bottom - close->top + 1,
            button_height({{"-text", "Kapat"}, {"-font", {"Segoe UI", 12, "bold"}}, {"-bd", 0}, {"-pady", 15_px}}));
  EXPECT_LT(details->bottom + 1 + close->bottom, shot.height - 1);
  for (std::size_t press = 1; press <= 3; ++press) {
    desktop::click(*window, details->centre_x(), details->centre_y());
    EXPECT_TRUE(desktop::wait_for_count("Hata Detayları", press)) << press;
  }
  desktop::click(*window, details->centre_x(), details->bottom + 1 + close->centre_y());
  EXPECT_EQ(app.wait_for_exit(), 1);
}

}  // namespace
