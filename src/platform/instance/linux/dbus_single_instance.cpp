#include "platform/instance/linux/dbus_single_instance.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "log/log.hpp"

namespace lumastra::platform {
namespace {

// RequestName's flag and answers, as the D-Bus standard numbers them.
constexpr std::uint32_t kDoNotQueue = 4;
constexpr std::uint32_t kPrimaryOwner = 1;
constexpr std::uint32_t kAlreadyOwner = 4;

// The bus daemon answers at once.
constexpr auto kBusTimeout = std::chrono::milliseconds(500);
// The running program serves a second after its start; a slow start may take longer.
constexpr auto kActivateTimeout = std::chrono::seconds(5);

}  // namespace

DbusSingleInstance::DbusSingleInstance(std::string bus_name, std::shared_ptr<DbusLoop> bus)
    : bus_name_(std::move(bus_name)), loop_(std::move(bus)) {}

DbusSingleInstance::~DbusSingleInstance() {
  if (claimed_) loop_->loop().call([this] { drop_objects(); });
}

// The name is never queued for: a start that does not get it at once is a later one. It is
// asked for before the loop's thread starts, on the caller's thread.
bool DbusSingleInstance::claim() {
  bool runs = true;
  const auto claim_with = [this, &runs](sdbus::IConnection& connection) { runs = claim_on(connection); };
  try {
    try {
      loop_->call_before_start(claim_with);
    } catch (const std::logic_error&) {
      loop_->call(claim_with);
    }
  } catch (const sdbus::Error& e) {
    std::cerr << "Lumastra cannot tell whether it runs already: " << e.what() << '\n';
    return true;
  }
  return runs;
}

bool DbusSingleInstance::claim_on(sdbus::IConnection& connection) {
  try {
    if (request_name(connection)) return true;
  } catch (const sdbus::Error& e) {
    std::cerr << "Lumastra cannot tell whether it runs already: " << e.what() << '\n';
    return true;
  }
  return !owner_keeps_the_session(connection);
}

// Asks the owner to show its window. An owner that is ending as we ask does not answer; its
// name is free once the bus says so, and then this process takes it.
bool DbusSingleInstance::owner_keeps_the_session(sdbus::IConnection& connection) {
  try {
    activate_owner(connection);
    return true;
  } catch (const sdbus::Error& e) {
    try {
      if (request_name(connection)) return false;
    } catch (const sdbus::Error& lost) {
      log_report(lost, "the single-instance claim");
    }
    std::cerr << "Lumastra runs already but did not show its window: " << e.what() << '\n';
    return true;
  }
}

bool DbusSingleInstance::request_name(sdbus::IConnection& connection) {
  const auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  std::uint32_t answer = 0;
  bus->callMethod("RequestName")
      .onInterface("org.freedesktop.DBus")
      .withTimeout(kBusTimeout)
      .withArguments(bus_name_, kDoNotQueue)
      .storeResultsTo(answer);
  if (answer != kPrimaryOwner && answer != kAlreadyOwner) return false;
  name_on_ = &connection;
  claimed_ = true;
  if (object_ == nullptr) export_object(connection);
  if (loss_handler_ == 0) {
    // The program goes on without the service when the bus is lost.
    loss_handler_ = loop_->on_loss([this](const std::exception& failure) {
      std::cerr << "The single-instance service lost the session bus and stops: " << failure.what() << '\n';
      loss_handler_ = 0;
      waiting_.clear();
      object_.reset();
      name_on_ = nullptr;
      claimed_ = false;
    });
  }
  return true;
}

void DbusSingleInstance::activate_owner(sdbus::IConnection& connection) {
  const auto owner = sdbus::createProxy(connection, bus_name_, kObjectPath);
  owner->callMethod("Activate").onInterface(kInterface).withTimeout(kActivateTimeout);
}

// Without serving, a later start waits for its answer in vain and ends all the same.
void DbusSingleInstance::serve(std::function<void()> on_activate) {
  if (!claimed_) return;
  loop_->loop().call([this, &on_activate] { serve_on_loop(std::move(on_activate)); });
}

void DbusSingleInstance::serve_on_loop(std::function<void()> on_activate) {
  loop_->loop().assert_current();
  if (object_ == nullptr || on_activate_) return;
  on_activate_ = std::move(on_activate);
  for (auto& waiting : std::exchange(waiting_, {})) answer(std::move(waiting));
}

// Made with the name: a later start that asks before the program serves gets its answer once
// it does, as when the connection was not yet read.
void DbusSingleInstance::export_object(sdbus::IConnection& connection) {
  try {
    object_ = sdbus::createObject(connection, kObjectPath);
    object_->registerMethod("Activate").onInterface(kInterface).implementedAs([this](sdbus::Result<>&& result) {
      if (on_activate_) {
        answer(std::move(result));
      } else {
        waiting_.push_back(std::move(result));
      }
    });
    object_->finishRegistration();
  } catch (const sdbus::Error& e) {
    std::cerr << "A later start cannot reach this program: " << e.what() << '\n';
    object_.reset();
  }
}

// A failure goes back to the caller as an error reply, not through the loop's thread.
void DbusSingleInstance::answer(sdbus::Result<>&& result) {
  try {
    on_activate_();
    result.returnResults();
  } catch (const std::exception& e) {
    result.returnError(sdbus::Error(std::string(kInterface) + ".Failed", e.what()));
  }
}

// The name goes with a connection of its own, but a shared one outlives this instance.
void DbusSingleInstance::drop_objects() {
  loop_->loop().assert_current();
  if (loss_handler_ != 0) loop_->forget(std::exchange(loss_handler_, 0));
  waiting_.clear();
  object_.reset();
  if (name_on_ == nullptr) return;
  try {
    name_on_->releaseName(bus_name_);
  } catch (const sdbus::Error& e) {
    log_report(e, "the single-instance service's end");
  }
  name_on_ = nullptr;
}

}  // namespace lumastra::platform
