#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app_process.hpp"
#include "bare_x_server.hpp"
#include "child_process.hpp"
#include "desktop.hpp"
#include "installed_copy.hpp"
#include "scoped_env.hpp"
#include "xclip.hpp"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

using DisplayLossTest = InstalledCopyTest;

// The session ends under a running program whose toolkit, clipboard, hotkey and capture each
// hold a connection: the process ends once, with status 1, and not by a signal.
TEST_F(DisplayLossTest, TheXServerGoingAwayEndsTheProgramCleanly) {
  // Sixteen starts: none waits the second before its Print listener.
  const lumastra::test::ScopedEnv quick("LUMASTRA_QUICK_DELAYS", "1");
  for (int run = 0; run < 16; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::optional<BareXServer> server(std::in_place);
    const std::string server_name = server->display();
    const lumastra::test::ScopedEnv display("DISPLAY", server_name);
    AppProcess app(program(), work());
    ASSERT_TRUE(app.wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << app.output() << app.errors();
    // Print Screen captures, uploads and copies the link: the clipboard owner holds it.
    ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
    ASSERT_TRUE(eventually([&] { return clipboard_text().starts_with(host_.base_url() + "/uploads/"); }, 20s))
        << app.output() << app.errors();

    server.reset();
    EXPECT_EQ(app.wait_for_exit(10s), 1) << app.output() << app.errors();
    // Our one ending path says so once; Xlib's own would exit with 1 too, but may crash.
    const std::string errors = app.errors();
    const std::string ending = "X server connection lost (" + server_name + "): ending\n";
    EXPECT_EQ(errors.find(ending), errors.rfind(ending)) << errors;
    EXPECT_NE(errors.find(ending), std::string::npos) << errors;
  }
}

const char* const kScreenshotTitle = "📷 Ekran Görüntüsü Yüklendi";

// What any other client of the session may do: destroy a window that is not its own.
void destroy_from_another_client(const std::string& window_id) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XDestroyWindow(display, std::stoul(window_id, nullptr, 16));
  XSync(display, False);
  XCloseDisplay(display);
}

// The toolkit's later requests on the destroyed window may fail with BadWindow: a protocol
// error, not the loss of the display. The program goes on and serves the next Print Screen.
TEST_F(DisplayLossTest, AnotherClientDestroyingAResultWindowLeavesTheProgramServing) {
  AppProcess app(program(), work());
  ASSERT_TRUE(app.wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << app.output() << app.errors();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
    const auto window = desktop::wait_for_window(kScreenshotTitle);
    ASSERT_TRUE(window) << app.output() << app.errors();
    destroy_from_another_client(window->id);
    ASSERT_TRUE(desktop::wait_until_gone(kScreenshotTitle)) << app.output() << app.errors();
  }
  ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
  EXPECT_TRUE(desktop::wait_for_window(kScreenshotTitle)) << app.output() << app.errors();
  EXPECT_EQ(app.wait_for_exit(0ms), std::nullopt) << app.output() << app.errors();
}

}  // namespace
