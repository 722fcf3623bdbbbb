#include "platform/linux/dbus_loop.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "log/log.hpp"

namespace lumastra::platform {
namespace {

// sd-bus gives its deadline on CLOCK_MONOTONIC, as steady_clock counts on Linux.
std::optional<FdLoop::Clock::time_point> deadline_of(std::uint64_t usec) {
  if (usec == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return FdLoop::Clock::time_point(std::chrono::microseconds(usec));
}

}  // namespace

// The connection as the loop serves it. A failure to process it is taken for its loss: sd-bus
// fails there only once the connection is gone, or once a handler has thrown through it,
// after which it refuses to process anything again while its queue reads as ready.
class DbusLoop::Source final : public FdLoop::Source {
 public:
  Source(DbusLoop& owner, std::unique_ptr<sdbus::IConnection> connection)
      : owner_(owner), connection_(std::move(connection)) {}

  sdbus::IConnection& connection() { return *connection_; }

  void dispatch() override {
    if (lost_) return;
    try {
      while (connection_->processPendingRequest()) {
      }
    } catch (const std::exception& failure) {
      lose(failure);
    }
  }

  FdLoop::Wait wait() override {
    if (lost_) return {};
    try {
      const auto bus = connection_->getEventLoopPollData();
      return {bus.fd, static_cast<short>(bus.events), deadline_of(bus.timeout_usec)};
    } catch (const std::exception& failure) {
      lose(failure);
      return {};
    }
  }

 private:
  // The loop is in the middle of a round over its sources: the users hear of it after it.
  void lose(const std::exception& failure) {
    lost_ = true;
    auto report = std::make_shared<std::runtime_error>(failure.what());
    owner_.loop_->post([owner = &owner_, report] { owner->lose(*report); });
  }

  DbusLoop& owner_;
  std::unique_ptr<sdbus::IConnection> connection_;
  bool lost_ = false;
};

DbusLoop::DbusLoop() = default;

// The users' objects are gone by now; the connection goes with the loop's thread.
DbusLoop::~DbusLoop() { loop_.reset(); }

void DbusLoop::start() {
  if (started_.load(std::memory_order_acquire)) return;
  sync::Lock lock(start_mutex_);
  if (loop_) return;
  loop_ = std::make_unique<FdLoop>("the session bus");
  if (early_connection_) {
    auto connection = std::move(early_connection_);
    loop_->call([this, &connection] {
      source_ = std::make_shared<Source>(*this, std::move(connection));
      loop_->add(source_);
    });
  }
  started_.store(true, std::memory_order_release);
}

void DbusLoop::call_before_start(const std::function<void(sdbus::IConnection&)>& task) {
  sync::Lock lock(start_mutex_);
  if (loop_) throw std::logic_error("the session bus loop runs already");
  if (!early_connection_) early_connection_ = sdbus::createSessionBusConnection();
  task(*early_connection_);
}

FdLoop& DbusLoop::loop() {
  start();
  return *loop_;
}

bool DbusLoop::call(const std::function<void(sdbus::IConnection&)>& task) {
  return loop().call([this, &task] { task(connection()); });
}

sdbus::IConnection& DbusLoop::connection() {
  loop_->assert_current();
  if (!source_) {
    source_ = std::make_shared<Source>(*this, sdbus::createSessionBusConnection());
    loop_->add(source_);
  }
  return source_->connection();
}

int DbusLoop::on_loss(LossHandler lost) {
  if (loop_) loop_->assert_current();
  loss_handlers_.emplace(++next_handler_, std::move(lost));
  return next_handler_;
}

void DbusLoop::forget(int handler) {
  if (loop_) loop_->assert_current();
  loss_handlers_.erase(handler);
}

void DbusLoop::lose(const std::exception& failure) {
  log_report(failure, "the session bus");
  for (const auto& [id, lost] : std::exchange(loss_handlers_, {})) lost(failure);
  loop_->remove(*source_);
  source_.reset();
}

}  // namespace lumastra::platform
