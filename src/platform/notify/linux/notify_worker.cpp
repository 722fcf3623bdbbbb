#include "platform/notify/linux/notify_worker.hpp"

#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/notify/linux/notification_service.hpp"
#include "platform/notify/linux/notification_service_watch.hpp"

namespace lumastra::platform {
namespace {

// A hung server would otherwise keep its calls pending for the bus default of 25 s.
constexpr auto call_timeout = std::chrono::seconds(2);

void send(sdbus::IProxy& server, const Toast& toast) {
  server.callMethodAsync("Notify")
      .onInterface(std::string(notification_service::interface))
      .withTimeout(call_timeout)
      .withArguments(std::string("Lumastra"), std::uint32_t{0}, std::string(), toast.summary,
                     toast.body, std::vector<std::string>(),
                     std::map<std::string, sdbus::Variant>(), toast.expire_timeout_ms)
      .uponReplyInvoke([](const sdbus::Error*, std::uint32_t) {});
}

void drain(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto drained = read(fd, &count, sizeof count);
}

}  // namespace

// Members in the order they are made; the watch's subscription goes before the connection.
struct NotifyWorker::Session {
  std::unique_ptr<sdbus::IConnection> connection = sdbus::createSessionBusConnection();
  std::unique_ptr<sdbus::IProxy> server =
      sdbus::createProxy(*connection, std::string(notification_service::name),
                         std::string(notification_service::object_path));
  NotificationServiceWatch watch{*connection};
};

NotifyWorker::NotifyWorker() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::system_category(), "eventfd");
  thread_ = std::thread([this] { run(); });
}

NotifyWorker::~NotifyWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  close(wake_fd_);
}

bool NotifyWorker::service_available(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (link_ == Link::down) {
    link_ = Link::connecting;
    wake();
    answered_.wait_for(lock, limit, [this] { return link_ != Link::connecting; });
  }
  return link_ == Link::up && available_;
}

void NotifyWorker::post(Toast toast) {
  {
    std::lock_guard lock(mutex_);
    if (link_ != Link::up) return;
    queue_.push_back(std::move(toast));
  }
  wake();
}

void NotifyWorker::run() {
  while (wait_for_connect_request()) {
    std::unique_ptr<Session> session;
    try {
      session = std::make_unique<Session>();
    } catch (const sdbus::Error&) {
      publish(Link::down, false);
      continue;
    }
    publish(Link::up, session->watch.available());
    try {
      serve(*session);
    } catch (const sdbus::Error& e) {
      // The next toast asks for a new connection; meanwhile the toolkit's box stands in.
      std::cerr << "Notifications lost the session bus: " << e.what() << '\n';
    }
    publish(Link::down, false);
  }
}

bool NotifyWorker::wait_for_connect_request() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      if (link_ == Link::connecting) return true;
    }
    pollfd woken{wake_fd_, POLLIN, 0};
    if (poll(&woken, 1, -1) > 0) drain(wake_fd_);
  }
}

// The connection's own event loop, with the wake-up descriptor beside its socket. Returns when
// the worker ends; throws sdbus::Error when the connection fails.
void NotifyWorker::serve(Session& session) {
  for (;;) {
    while (session.connection->processPendingRequest()) {
    }
    available_ = session.watch.available();
    const auto toasts = take_queue();
    if (!toasts) return;
    for (const Toast& toast : *toasts) send(*session.server, toast);
    if (!toasts->empty()) continue;

    const auto bus = session.connection->getEventLoopPollData();
    pollfd fds[] = {{bus.fd, bus.events, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, bus.getPollTimeout()) > 0 && (fds[1].revents & POLLIN)) drain(wake_fd_);
  }
}

std::optional<std::deque<Toast>> NotifyWorker::take_queue() {
  std::lock_guard lock(mutex_);
  if (stopping_) return std::nullopt;
  return std::exchange(queue_, {});
}

void NotifyWorker::publish(Link link, bool available) {
  {
    std::lock_guard lock(mutex_);
    link_ = link;
    available_ = available;
    if (link != Link::up) queue_.clear();
  }
  answered_.notify_all();
}

void NotifyWorker::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
}

}  // namespace lumastra::platform
