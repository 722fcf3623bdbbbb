#include "platform/notify/linux/notify_worker.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "platform/notify/linux/notification_service.hpp"
#include "platform/notify/linux/notification_service_watch.hpp"

namespace lumastra::platform {
namespace {

// A hung server would otherwise keep its calls pending for the bus default of 25 s.
constexpr auto call_timeout = std::chrono::seconds(2);

}  // namespace

// The server's proxy and the watch on it; after each round of the bus it tells the worker
// what the watch knows. Members in the order they are made.
class NotifyWorker::Session final : public FdLoop::Source {
 public:
  Session(sdbus::IConnection& connection, std::atomic<bool>& available)
      : server_(sdbus::createProxy(connection, std::string(notification_service::name),
                                   std::string(notification_service::object_path))),
        watch_(connection),
        available_(available) {}

  void dispatch() override { available_ = watch_.available(); }
  FdLoop::Wait wait() override { return {}; }

  void send(const Toast& toast) {
    server_->callMethodAsync("Notify")
        .onInterface(std::string(notification_service::interface))
        .withTimeout(call_timeout)
        .withArguments(std::string("Lumastra"), std::uint32_t{0}, std::string(), toast.summary,
                       toast.body, std::vector<std::string>(),
                       std::map<std::string, sdbus::Variant>(), toast.expire_timeout_ms)
        .uponReplyInvoke([](const sdbus::Error*, std::uint32_t) {});
  }

 private:
  std::unique_ptr<sdbus::IProxy> server_;
  NotificationServiceWatch watch_;
  std::atomic<bool>& available_;
};

NotifyWorker::NotifyWorker(std::shared_ptr<DbusLoop> bus) : bus_(std::move(bus)) {}

// Tasks posted before this still run first, on a worker that is still whole.
NotifyWorker::~NotifyWorker() {
  bus_->loop().call([this] { disconnect(); });
}

bool NotifyWorker::service_available(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  sync::Lock lock(mutex_);
  if (link_ == Link::down) {
    link_ = Link::connecting;
    bus_->loop().post([this] { connect(); });
    while (link_ == Link::connecting) {
      if (answered_.wait_until(mutex_, deadline) == std::cv_status::timeout) break;
    }
  }
  return link_ == Link::up && available_;
}

void NotifyWorker::post(Toast toast) {
  {
    sync::Lock lock(mutex_);
    if (link_ != Link::up) return;
  }
  bus_->loop().post([this, toast = std::move(toast)] {
    if (session_) session_->send(toast);
  });
}

// The next toast asks for a new connection; meanwhile the toolkit's box stands in.
void NotifyWorker::connect() {
  bus_->loop().assert_current();
  try {
    bus_->call([this](sdbus::IConnection& connection) {
      auto session = std::make_shared<Session>(connection, available_);
      session->dispatch();
      session_ = session;
      bus_->loop().add(session_);
    });
  } catch (const sdbus::Error&) {
    publish(Link::down);
    return;
  }
  loss_handler_ = bus_->on_loss([this](const std::exception& failure) {
    std::cerr << "Notifications lost the session bus: " << failure.what() << '\n';
    loss_handler_ = 0;
    disconnect();
  });
  publish(Link::up);
}

void NotifyWorker::disconnect() {
  bus_->loop().assert_current();
  if (loss_handler_ != 0) bus_->forget(std::exchange(loss_handler_, 0));
  if (session_) bus_->loop().remove(*session_);
  session_.reset();
  available_ = false;
  publish(Link::down);
}

void NotifyWorker::publish(Link link) {
  {
    sync::Lock lock(mutex_);
    link_ = link;
  }
  answered_.notify_all();
}

}  // namespace lumastra::platform
