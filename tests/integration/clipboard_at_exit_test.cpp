#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app_process.hpp"
#include "child_process.hpp"
#include "clipboard_peers.hpp"
#include "desktop.hpp"
#include "installed_copy.hpp"

namespace {

using namespace std::chrono_literals;

// The process ends through platform::end_process on a thread of its own (the ending program):
// the text it copied outlives it when a clipboard manager runs, and it ends with status 0
// whatever there is to hand over.
TEST(ClipboardAtExitTest, EndingFromAnotherThreadHandsTheTextToTheManager) {
  struct Case {
    const char* name;
    bool manager;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"manager and text", true, "https://i.example/uploads/çıkış 📋.png"},
      {"no manager", false, "https://i.example/uploads/yok.png"},
      {"nothing copied", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ClipboardManager> manager;
    if (c.manager) {
      ASSERT_TRUE(manager.emplace().ready());
    }
    std::vector<std::string> argv{ENDING_PROGRAM};
    if (c.text) argv.push_back(*c.text);

    ChildProcess program(argv);
    EXPECT_EQ(program.wait_for_exit(10s), 0);
    if (c.manager && c.text) {
      EXPECT_TRUE(eventually([&] { return xclip_read() == c.text; })) << xclip_read().value_or("");
    }
  }
}

// The program itself, Ctrl+C'd right after Print Screen copied the link.
using InterruptTest = InstalledCopyTest;

TEST_F(InterruptTest, ALinkCopiedJustBeforeOutlivesTheProgram) {
  ClipboardManager manager;
  ASSERT_TRUE(manager.ready());
  AppProcess app(program(), work());
  ASSERT_TRUE(desktop::wait_for_window("Korvelle Uploader")) << app.output() << app.errors();
  ASSERT_TRUE(app.wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << app.output();

  ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
  std::string link;
  ASSERT_TRUE(eventually(
      [&] {
        link = xclip_read().value_or("");
        return link.starts_with(host_.base_url() + "/uploads/");
      },
      20s))
      << app.output() << app.errors();

  app.signal(SIGINT);
  EXPECT_EQ(app.wait_for_exit(), 0);
  EXPECT_TRUE(app.output().ends_with(
      "\n\n⚠️ Uygulama kullanıcı tarafından durduruldu\nUygulama kapatılıyor...\n"))
      << app.output();
  EXPECT_TRUE(eventually([&] { return xclip_read() == link; })) << xclip_read().value_or("");
}

}  // namespace
