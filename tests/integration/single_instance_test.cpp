#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app_process.hpp"
#include "child_process.hpp"
#include "desktop.hpp"
#include "installed_copy.hpp"
#include "platform/instance/linux/dbus_single_instance.hpp"
#include "test_image_host.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::platform::DbusSingleInstance;
using namespace std::chrono_literals;

// A name of the tests' own on the test desktop's private session bus, so that no program of
// the real name meets them.
const std::string kTestName = "io.lumastra.SingleInstanceTest";

// Counts the activations a serving instance receives.
struct Activations {
  std::atomic<int> count = 0;
  std::function<void()> handler() {
    return [this] { ++count; };
  }
};

TEST(SingleInstance, TheFirstRunsAndEachLaterStartActivatesItAndEnds) {
  Activations activations;
  DbusSingleInstance first(kTestName);
  ASSERT_TRUE(first.claim());
  first.serve(activations.handler());

  EXPECT_FALSE(DbusSingleInstance(kTestName).claim());
  EXPECT_EQ(activations.count, 1);
  EXPECT_FALSE(DbusSingleInstance(kTestName).claim());
  EXPECT_EQ(activations.count, 2);
}

// Watches the session bus for the calls of Activate, with the bus's own monitor.
class ActivateCalls {
 public:
  ActivateCalls()
      : monitor_("/usr/bin/dbus-monitor", fs::temp_directory_path(),
                 {"--session", "type='method_call',interface='" + std::string(DbusSingleInstance::kInterface) +
                                   "',member='Activate'"}) {
    // A monitor loses its own name once it has become one: from then on it sees every call.
    EXPECT_TRUE(monitor_.wait_for_output("member=NameLost")) << monitor_.errors();
  }
  bool wait_for_one() const { return monitor_.wait_for_output("member=Activate"); }

 private:
  AppProcess monitor_;
};

// The first program serves only once its window is up; a start in between waits for it.
TEST(SingleInstance, ALaterStartWaitsForTheFirstToServe) {
  Activations activations;
  DbusSingleInstance first(kTestName);
  ASSERT_TRUE(first.claim());
  const ActivateCalls calls;
  std::atomic<bool> later_runs = true;
  std::thread later([&] { later_runs = DbusSingleInstance(kTestName).claim(); });
  EXPECT_TRUE(calls.wait_for_one());
  first.serve(activations.handler());
  later.join();
  EXPECT_FALSE(later_runs);
  EXPECT_EQ(activations.count, 1);
}

TEST(SingleInstance, TheSessionIsFreeOnceTheFirstHasGone) {
  auto first = std::make_unique<DbusSingleInstance>(kTestName);
  ASSERT_TRUE(first->claim());
  first->serve([] {});
  first.reset();
  Activations activations;
  DbusSingleInstance next(kTestName);
  EXPECT_TRUE(next.claim());
  next.serve(activations.handler());
  EXPECT_FALSE(DbusSingleInstance(kTestName).claim());
  EXPECT_EQ(activations.count, 1);
}

// The running program keeps the session even when it cannot show its window.
TEST(SingleInstance, AFailingActivationStillEndsTheLaterStart) {
  DbusSingleInstance first(kTestName);
  ASSERT_TRUE(first.claim());
  first.serve([] { throw std::runtime_error("no window"); });
  EXPECT_FALSE(DbusSingleInstance(kTestName).claim());
}

// Without a bus to ask, nobody can tell: the program runs.
TEST(SingleInstance, WithoutASessionBusTheProgramRuns) {
  const std::string address = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string runtime = getenv("XDG_RUNTIME_DIR");
  const fs::path empty = fs::temp_directory_path() / ("lumastra-nobus-" + std::to_string(getpid()));
  fs::create_directories(empty);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
  DbusSingleInstance lonely(kTestName);
  EXPECT_TRUE(lonely.claim());
  lonely.serve([] {});
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  fs::remove_all(empty);
}

// The program itself, installed in a folder of its own and started twice in a working folder
// whose configuration points at the test image host.
class SecondStart : public InstalledCopyTest {
 protected:
  void adjust(lumastra::Config& config) override { config["auto_copy_link"] = false; }

  std::unique_ptr<AppProcess> start() const {
    return std::make_unique<AppProcess>(program(), work());
  }

  // Presses Print and waits for its screenshot result window: the upload has ended by then.
  static void print_and_wait(std::size_t result_windows) {
    ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
    ASSERT_TRUE(desktop::wait_for_count("📷 Ekran Görüntüsü Yüklendi", result_windows));
  }
};

TEST_F(SecondStart, ShowsTheRunningProgramsWindowAndEndsSoThatEachPrintUploadsOnce) {
  auto first = start();
  ASSERT_TRUE(first->wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << first->output();
  const auto window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window);
  desktop::key(*window, "Escape");
  ASSERT_TRUE(desktop::wait_until_gone("Korvelle Uploader"));

  auto second = start();
  EXPECT_EQ(second->wait_for_exit(), 0);
  EXPECT_EQ(second->output(), "");
  EXPECT_EQ(second->errors(), "");
  EXPECT_TRUE(desktop::wait_for_window("Korvelle Uploader"));
  EXPECT_EQ(desktop::windows_titled("Korvelle Uploader").size(), 1u);
  EXPECT_FALSE(first->wait_for_exit(0ms));

  const std::size_t requests_before = host_.requests().size();
  print_and_wait(1);
  print_and_wait(2);
  // The second program ended before the presses; had it run, it would have sent its own capture
  // beside each of these.
  EXPECT_EQ(host_.requests().size(), requests_before + 2);
}

// The program on a session bus of the test's own, with no tray watcher on it, that ends under
// the running program: its tray icon and its single-instance service say so on the console and
// stop, and the program goes on: Print Screen still uploads, and an interrupt ends it normally.
class BusLoss : public SecondStart {
 protected:
  BusLoss() : bus_({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket_.string()}) {}
  void TearDown() override {
    fs::remove(socket_);
    SecondStart::TearDown();
  }

  const fs::path socket_ = fs::temp_directory_path() / ("lumastra-bus-" + std::to_string(::getpid()));
  ChildProcess bus_;
};

TEST_F(BusLoss, TheProgramOutlivesItsSessionBus) {
  ASSERT_TRUE(eventually([&] { return fs::exists(socket_); }));
  std::unique_ptr<AppProcess> app;
  {
    const lumastra::test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_.string());
    app = start();
  }
  ASSERT_TRUE(app->wait_for_output("Print Screen tuş dinleyicisi aktif\n")) << app->output() << app->errors();
  ASSERT_TRUE(desktop::wait_for_window("Korvelle Uploader"));

  ::kill(bus_.pid(), SIGTERM);
  ASSERT_TRUE(bus_.wait_for_exit(5s));
  EXPECT_TRUE(eventually([&] {
    const std::string errors = app->errors();
    return errors.find("The tray icon lost the session bus and stops: ") != std::string::npos &&
           errors.find("The single-instance service lost the session bus and stops: ") != std::string::npos;
  })) << app->errors();
  EXPECT_FALSE(app->wait_for_exit(1s)) << app->errors();

  const std::size_t requests_before = host_.requests().size();
  print_and_wait(1);
  EXPECT_EQ(host_.requests().size(), requests_before + 1);
  app->signal(SIGINT);
  EXPECT_EQ(app->wait_for_exit(), 0) << app->errors();
}

}  // namespace
