#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app_process.hpp"
#include "bare_x_server.hpp"
#include "child_process.hpp"
#include "config/config.hpp"
#include "scoped_env.hpp"
#include "test_image_host.hpp"
#include "xclip.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DisplayLossTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("lumastra-display-loss-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "program");
    fs::create_directories(base_ / "work");
    fs::copy_file(LUMASTRA_EXE, base_ / "program" / "lumastra");
    lumastra::Config config = lumastra::default_config();
    config["server_url"] = host_.base_url();
    config["upload_endpoint"] = host_.upload_endpoint();
    std::ofstream(base_ / "work" / "korvelle_config.json") << config.dump();
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  TestImageHost host_;
  lumastra::test::ScopedEnv ca_{"SSL_CERT_FILE", host_.ca_file()};
};

// The session ends under a running program whose toolkit, clipboard, hotkey and capture each
// hold a connection: the process ends once, with status 1, and not by a signal.
TEST_F(DisplayLossTest, TheXServerGoingAwayEndsTheProgramCleanly) {
  for (int run = 0; run < 16; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::optional<BareXServer> server(std::in_place);
    const lumastra::test::ScopedEnv display("DISPLAY", server->display());
    AppProcess app(base_ / "program" / "lumastra", base_ / "work");
    ASSERT_TRUE(app.wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << app.output() << app.errors();
    // Print Screen captures, uploads and copies the link: the clipboard owner holds it.
    ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
    ASSERT_TRUE(eventually([&] { return clipboard_text().starts_with(host_.base_url() + "/uploads/"); }, 20s))
        << app.output() << app.errors();

    server.reset();
    EXPECT_EQ(app.wait_for_exit(10s), 1) << app.output() << app.errors();
  }
}

}  // namespace
