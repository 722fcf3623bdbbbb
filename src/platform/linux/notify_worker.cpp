#include "platform/linux/notify_worker.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "platform/linux/notification_service.hpp"

namespace lumastra::platform {
namespace {

// A hung server would otherwise hold the worker for the bus default of 25 s.
constexpr auto call_timeout = std::chrono::seconds(2);

void send(sdbus::IProxy& server, const Toast& toast) {
  std::uint32_t id = 0;
  server.callMethod("Notify")
      .onInterface(std::string(notification_service::interface))
      .withTimeout(call_timeout)
      .withArguments(std::string("Lumastra"), std::uint32_t{0}, std::string(), toast.summary,
                     toast.body, std::vector<std::string>(),
                     std::map<std::string, sdbus::Variant>(), toast.expire_timeout_ms)
      .storeResultsTo(id);
}

}  // namespace

NotifyWorker::NotifyWorker() : thread_([this] { run(); }) {}

NotifyWorker::~NotifyWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

void NotifyWorker::post(Toast toast) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(toast));
  }
  posted_.notify_one();
}

// The connection lives and dies on this thread; it is made again after a failed call, in
// case the bus itself went away.
void NotifyWorker::run() {
  std::unique_ptr<sdbus::IConnection> connection;
  std::unique_ptr<sdbus::IProxy> server;
  while (const auto toast = next()) {
    try {
      if (!server) {
        connection = sdbus::createSessionBusConnection();
        server = sdbus::createProxy(*connection, std::string(notification_service::name),
                                    std::string(notification_service::object_path));
      }
      send(*server, *toast);
    } catch (const sdbus::Error&) {
      server.reset();
      connection.reset();
    }
  }
}

std::optional<Toast> NotifyWorker::next() {
  std::unique_lock lock(mutex_);
  posted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
  if (stopping_) return std::nullopt;
  Toast toast = std::move(queue_.front());
  queue_.pop_front();
  return toast;
}

}  // namespace lumastra::platform
