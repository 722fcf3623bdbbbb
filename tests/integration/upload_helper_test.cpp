#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app_process.hpp"
#include "child_process.hpp"
#include "installed_copy.hpp"

namespace {

using namespace std::chrono_literals;

using UploadHelper = InstalledCopyTest;

// The program ends while its Print Screen upload waits on a host that never answers: the
// upload goes with it rather than going through afterwards from a helper left behind.
TEST_F(UploadHelper, AnExchangeUnderWayEndsWithTheProgram) {
  AppProcess app(program(), work());
  ASSERT_TRUE(app.wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << app.output() << app.errors();
  host_.set_behaviour({{"mode", "hang"}});
  ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
  ASSERT_TRUE(eventually([&] { return !host_.requests().empty(); }, 30s)) << app.output();
  pid_t helper = -1;
  for (const pid_t child : child_processes(app.pid()))
    if (process_name(child) == "lumastra-upload") helper = child;
  ASSERT_GT(helper, 0);

  app.signal(SIGKILL);
  app.wait_for_exit();
  EXPECT_TRUE(eventually([&] { return process_ended(helper); }));
}

}  // namespace
