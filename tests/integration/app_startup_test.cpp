/*
 * Starts the installed program as a process of its own on a test desktop and checks its start-up.
 * The checks cover the exact console banner, the window's size and corner placement, and the
 * uploads folder named in .hidden. They also cover how the saved auto-start setting is reported,
 * and that a close request or Escape only hides the window. Each test installs and starts through
 * the Installation fixture and drives the window with the desktop helpers.
 */
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "desktop.hpp"
#include "installation.hpp"

namespace {

namespace fs = std::filesystem;

// The banner's separator, fifty '=' signs, printed before and after the configuration line.
const std::string kRule(50, '=');

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Read in binary, so the newline bytes are compared exactly as written.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Installation, StartsInTheCornerAndEndsOnInterrupt) {
  auto app = start();
  const auto window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window) << app->output() << app->errors();

  // The hotkey is registered a second after the loop starts.
  EXPECT_TRUE(app->wait_for_output("Print Screen tuş dinleyicisi aktif\n"));
  EXPECT_EQ(app->output(),
            "🚀 Lumastra başlatılıyor...\n" + kRule +
                "\nℹ️ Yapılandırma dosyası bulunamadı - Normal modda başlatılıyor\n" + kRule +
                "\n✅ " + (program_dir_ / "uploads").string() + " klasörü gizli yapıldı\n" +
                "ℹ️ Varsayılan konfigürasyon kullanılıyor\n" +
                "⚠️ logo.png dosyası bulunamadı\n⚠️ logo.png dosyası bulunamadı\n" +
                "✅ Sürükle-bırak tkdnd eklentisiyle aktif\n" +
                "🖥️ Manuel açılış - Ana pencere gösteriliyor...\n" +
                "⚠️ icon.ico bulunamadı, varsayılan icon kullanılıyor\n" +
                // This desktop runs no tray host; start-up goes on without the icon.
                "Tray icon oluşturulamadı: no StatusNotifierWatcher took the icon "
                "(org.freedesktop.DBus.Error.ServiceUnknown: The name org.kde.StatusNotifierWatcher "
                "was not provided by any .service files)\n" +
                "Print Screen tuş dinleyicisi aktif\n");
  EXPECT_EQ(window->width, 380);
  EXPECT_EQ(window->height, 320);
  // The bottom-right corner of a 1920×1080 screen, 20 px from the right edge and 60 px from the
  // bottom: x = 1920 − 380 − 20 = 1520, y = 1080 − 320 − 60 = 700. The test waits for the frame to
  // get there, because placement can follow the window's first appearance.
  const auto placed = desktop::wait_for_frame_at(*window, 1920 - 380 - 20, 1080 - 320 - 60);
  EXPECT_EQ(placed.frame_x, 1920 - 380 - 20);
  EXPECT_EQ(placed.frame_y, 1080 - 320 - 60);
  EXPECT_TRUE(fs::is_directory(program_dir_ / "uploads"));
  // The folder is hidden by naming it in .hidden beside it, one name per line.
  EXPECT_EQ(read_text(program_dir_ / ".hidden"), "uploads\n");

  app->signal(SIGINT);
  // An interrupt ends the program with status 0 and its closing lines, not as a death by signal,
  // which would read -1.
  EXPECT_EQ(app->wait_for_exit(), 0);
  EXPECT_TRUE(app->output().ends_with(
      "\n\n⚠️ Uygulama kullanıcı tarafından durduruldu\nUygulama kapatılıyor...\n"))
      << app->output();
}

TEST_F(Installation, HidesExactlyTheUploadsFolderWhateverThePathHolds) {
  // Spaces, quotes and shell metacharacters in the install path must reach .hidden as plain text,
  // without breaking where it is written.
  install(base_ / "a b & c ^ d % e $HOME ; f [g] (h) {i} 'j' \"k\" `l`");
  std::ofstream(program_dir_ / ".hidden", std::ios::binary) << "belgeler";
  auto app = start();
  ASSERT_TRUE(desktop::wait_for_window("Korvelle Uploader")) << app->output() << app->errors();
  app->signal(SIGINT);
  EXPECT_EQ(app->wait_for_exit(), 0);

  // A .hidden without a final newline gets one before "uploads" is added, and its earlier entry
  // stays.
  EXPECT_EQ(read_text(program_dir_ / ".hidden"), "belgeler\nuploads\n");
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(program_dir_))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{".hidden", "lumastra", "uploads"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(base_), fs::directory_iterator()), 3);
}

TEST_F(Installation, AnExistingUploadsFolderIsHiddenAgainSilently) {
  fs::create_directories(program_dir_ / "uploads");
  auto app = start();
  ASSERT_TRUE(app->wait_for_output("Manuel açılış")) << app->output();
  // When the uploads folder already exists, the program prints no message about hiding it, yet
  // .hidden still ends up naming it.
  EXPECT_EQ(app->output().find("klasörü gizli yapıldı"), std::string::npos);
  EXPECT_EQ(read_text(program_dir_ / ".hidden"), "uploads\n");
}

TEST_F(Installation, BannerReportsTheSavedAutoStartSetting) {
  struct Case {
    const char* settings;
    const char* lines;
  };
  // A settings file without auto_startup reads as normal mode, the same as false. A JSON array and
  // text that does not parse both print the read warning; its detail is left out of the expected
  // prefix.
  const Case cases[] = {
      {R"({"auto_startup": true})",
       "✅ Otomatik başlatma aktif\nℹ️ Windows açılışında tray modunda, manuel açılışta pencere "
       "modunda başlatılacak\n"},
      {R"({"auto_startup": false})", "ℹ️ Normal modda başlatılıyor\n"},
      {R"({"app_name": "x"})", "ℹ️ Normal modda başlatılıyor\n"},
      {"[true]", "⚠️ Yapılandırma okunamadı: "},
      {"{bozuk", "⚠️ Yapılandırma okunamadı: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // The settings are written before each start, because the banner is built from them at
    // start-up.
    write_work_file("desktop_config.json", c.settings);
    auto app = start();
    ASSERT_TRUE(app->wait_for_output("Manuel açılış")) << app->output();
    EXPECT_TRUE(app->output().starts_with("🚀 Lumastra başlatılıyor...\n" + kRule + "\n" + c.lines))
        << app->output();
  }
}

TEST_F(Installation, CloseRequestAndEscapeOnlyHideTheWindow) {
  auto app = start();
  auto window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window);
  desktop::close(*window);
  EXPECT_TRUE(desktop::wait_until_gone("Korvelle Uploader"));
  // The process must still be running half a second later, so hiding the window did not end it.
  EXPECT_FALSE(app->wait_for_exit(std::chrono::milliseconds(500)));
  app.reset();

  app = start();
  window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window);
  // Tab puts the focus on the first toolbar button; Escape works from there too.
  desktop::key(*window, "Tab");
  desktop::key(*window, "Escape");
  EXPECT_TRUE(desktop::wait_until_gone("Korvelle Uploader"));
  EXPECT_FALSE(app->wait_for_exit(std::chrono::milliseconds(500)));
}

}  // namespace
