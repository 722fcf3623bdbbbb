#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "child_process.hpp"
#include "platform/linux/dbus_loop.hpp"
#include "platform/linux/fd_loop.hpp"
#include "platform/tray/linux/xembed_icon.hpp"

namespace {

using lumastra::platform::DbusLoop;
using lumastra::platform::FdLoop;
using namespace std::chrono_literals;

// The CPU time the loop's thread has used so far.
class LoopCpu {
 public:
  explicit LoopCpu(FdLoop& loop) {
    loop.call([this] { pthread_getcpuclockid(pthread_self(), &clock_); });
  }
  std::chrono::nanoseconds used() const {
    timespec now{};
    clock_gettime(clock_, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }

 private:
  clockid_t clock_{};
};

// A pipe whose every byte makes its handler throw; counts the rounds that served it.
class FailingPipe final : public FdLoop::Source {
 public:
  FailingPipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~FailingPipe() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void dispatch() override {
    ++rounds;
    char byte = 0;
    if (read(fds_[0], &byte, 1) != 1) return;
    ++failures;
    throw std::runtime_error("the handler failed");
  }
  FdLoop::Wait wait() override { return {fds_[0], POLLIN, std::nullopt}; }
  void feed() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }

  std::atomic<int> rounds = 0;
  std::atomic<int> failures = 0;

 private:
  int fds_[2] = {-1, -1};
};

TEST(FdLoopTest, TasksRunInTurnOnItsThreadAndCallsPassFailuresOn) {
  FdLoop loop("the test loop");
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) loop.post([&order, i, &loop] { order.push_back(loop.is_current() ? i : -i); });
  loop.call([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(loop.is_current());
  EXPECT_THROW(loop.call([] { throw std::invalid_argument("refused"); }), std::invalid_argument);

  testing::internal::CaptureStderr();
  loop.post([] { throw std::runtime_error("a posted task failed"); });
  EXPECT_TRUE(loop.call([] {}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failure in the test loop\nstd::runtime_error: a posted task failed\n"),
            std::string::npos);

  loop.stop();
  bool ran = false;
  EXPECT_FALSE(loop.call([&ran] { ran = true; }));
  EXPECT_FALSE(ran);
}

// A handler that fails on every event is reported each time, and between events the loop waits
// in poll: it serves a round per event, not a core's worth.
TEST(FdLoopTest, AHandlerThatKeepsFailingIsReportedAndTheLoopStillWaits) {
  FdLoop loop("the test loop");
  auto pipe = std::make_shared<FailingPipe>();
  loop.call([&] { loop.add(pipe); });
  const LoopCpu cpu(loop);
  const auto cpu_before = cpu.used();
  testing::internal::CaptureStderr();
  constexpr int events = 40;
  for (int i = 1; i <= events; ++i) {
    pipe->feed();
    ASSERT_TRUE(eventually([&] { return pipe->failures == i; }, 5s));
  }
  loop.call([] {});
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Failure in the test loop\nstd::runtime_error: the handler failed\n"), std::string::npos);
  EXPECT_LT(pipe->rounds, events * 4);
  EXPECT_LT(cpu.used() - cpu_before, 200ms);
}

// Leaves what the loop's thread allocates out of the leak check while `left_out`. A handler that
// throws through sd-bus skips sd-bus's own clean-up: the bus keeps the message it was
// dispatching, the message keeps the bus, and neither is ever freed. Only this connection,
// broken on purpose, is left out.
void leave_out_of_leak_check([[maybe_unused]] FdLoop& loop, [[maybe_unused]] bool left_out) {
#if defined(__SANITIZE_ADDRESS__)
  loop.call([left_out] { left_out ? __lsan_disable() : __lsan_enable(); });
#endif
}

// A handler that throws through sd-bus leaves the connection unable to process anything while
// it reads as ready: the loop takes that for the loss of the connection, tells its users, and
// makes a new connection for the next call.
TEST(FdLoopTest, ABusHandlerThatThrowsCostsTheConnectionAndNotACore) {
  const auto sender = sdbus::createSessionBusConnection();
  const auto object = sdbus::createObject(*sender, "/io/lumastra/FdLoopTest");
  object->registerSignal("Ping").onInterface("io.lumastra.FdLoopTest");
  object->finishRegistration();

  DbusLoop bus;
  std::unique_ptr<sdbus::IProxy> listener;
  std::string first_name;
  std::atomic<bool> lost = false;
  leave_out_of_leak_check(bus.loop(), true);
  bus.call([&](sdbus::IConnection& connection) {
    first_name = connection.getUniqueName();
    listener = sdbus::createProxy(connection, sender->getUniqueName(), "/io/lumastra/FdLoopTest");
    listener->uponSignal("Ping").onInterface("io.lumastra.FdLoopTest").call([] {
      throw std::runtime_error("the signal handler failed");
    });
    listener->finishRegistration();
    bus.on_loss([&](const std::exception&) {
      listener.reset();
      lost = true;
    });
  });
  const LoopCpu cpu(bus.loop());
  const auto cpu_before = cpu.used();
  testing::internal::CaptureStderr();
  object->emitSignal("Ping").onInterface("io.lumastra.FdLoopTest");
  EXPECT_TRUE(eventually([&] { return lost.load(); }, 5s));
  leave_out_of_leak_check(bus.loop(), false);
  object->emitSignal("Ping").onInterface("io.lumastra.FdLoopTest");
  std::string second_name;
  bus.call([&](sdbus::IConnection& connection) { second_name = connection.getUniqueName(); });
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Failure in the session bus\n"), std::string::npos) << errors;
  EXPECT_NE(second_name, first_name);
  EXPECT_LT(cpu.used() - cpu_before, 200ms);
}

bool thread_ended(pid_t thread) { return !std::filesystem::exists("/proc/self/task/" + std::to_string(thread)); }

std::optional<std::string> visible_window_named(const std::string& name) {
  std::optional<std::string> found;
  eventually([&] {
    const auto result = run_command({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
    if (result.exit_code != 0 || result.output.empty()) return false;
    found = result.output.substr(0, result.output.find('\n'));
    return true;
  });
  return found;
}

// The icon dropped by its own click handler, on its loop's thread: the loop goes on reading
// the icon's window and display after the handler returns, and ends on its own. Run under
// AddressSanitizer, this shows that nothing it reads was freed with the icon. Not in the
// ThreadSanitizer selection: the detached thread's end is seen through /proc, which that
// checker does not take for an order with the process's exit.
TEST(XembedIconDropTest, AnIconDroppedByItsOwnClickHandlerLeavesItsLoopWhole) {
  ChildProcess trayer({"trayer"});
  ASSERT_TRUE(eventually([] { return lumastra::platform::XembedIcon::tray_manager_present(); }));
  const std::string id = "fd_loop_test_icon";
  std::shared_ptr<lumastra::platform::TrayIcon> icon = std::make_shared<lumastra::platform::XembedIcon>(
      lumastra::platform::TrayIconContent{id, lumastra::image::Rgba{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)}, "Test", {}});
  std::atomic<bool> dropped = false;
  std::atomic<pid_t> loop_thread = 0;
  icon->set_click_handlers([&icon, &dropped, &loop_thread] {
    loop_thread = gettid();
    icon.reset();
    dropped = true;
  }, [] {});
  icon->run_detached();
  const auto window = visible_window_named(id);
  ASSERT_TRUE(window);
  run_command({"xdotool", "mousemove", "--window", *window, "8", "8", "click", "1"});
  EXPECT_TRUE(eventually([&] { return dropped.load(); }));
  EXPECT_TRUE(eventually([&] { return thread_ended(loop_thread); }));
}

}  // namespace
