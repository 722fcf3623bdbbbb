#include "platform/instance/linux/dbus_single_instance.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <utility>

#include "platform/linux/dbus_loop.hpp"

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

DbusSingleInstance::DbusSingleInstance(std::string bus_name) : bus_name_(std::move(bus_name)) {}

// The loop's thread must be gone before the object it serves.
DbusSingleInstance::~DbusSingleInstance() {
  loop_.reset();
  object_.reset();
}

// The name is never queued for: a start that does not get it at once is a later one.
bool DbusSingleInstance::claim() {
  try {
    connection_ = sdbus::createSessionBusConnection();
    if (request_name()) return true;
  } catch (const sdbus::Error& e) {
    std::cerr << "Lumastra cannot tell whether it runs already: " << e.what() << '\n';
    connection_.reset();
    return true;
  }
  if (owner_keeps_the_session()) {
    connection_.reset();
    return false;
  }
  return true;
}

// Asks the owner to show its window. An owner that is ending as we ask does not answer; its
// name is free once the bus says so, and then this process takes it.
bool DbusSingleInstance::owner_keeps_the_session() {
  try {
    activate_owner();
    return true;
  } catch (const sdbus::Error& e) {
    try {
      if (request_name()) return false;
    } catch (const sdbus::Error&) {
    }
    std::cerr << "Lumastra runs already but did not show its window: " << e.what() << '\n';
    return true;
  }
}

bool DbusSingleInstance::request_name() {
  const auto bus = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  std::uint32_t answer = 0;
  bus->callMethod("RequestName")
      .onInterface("org.freedesktop.DBus")
      .withTimeout(kBusTimeout)
      .withArguments(bus_name_, kDoNotQueue)
      .storeResultsTo(answer);
  return answer == kPrimaryOwner || answer == kAlreadyOwner;
}

void DbusSingleInstance::activate_owner() {
  const auto owner = sdbus::createProxy(*connection_, bus_name_, kObjectPath);
  owner->callMethod("Activate").onInterface(kInterface).withTimeout(kActivateTimeout);
}

// Without serving, a later start waits for its answer in vain and ends all the same.
void DbusSingleInstance::serve(std::function<void()> on_activate) {
  if (connection_ == nullptr || object_ != nullptr) return;
  try {
    object_ = sdbus::createObject(*connection_, kObjectPath);
    // A failure goes back to the caller as an error reply, not through the loop's thread.
    object_->registerMethod("Activate")
        .onInterface(kInterface)
        .implementedAs([on_activate = std::move(on_activate)] {
          try {
            on_activate();
          } catch (const std::exception& e) {
            throw sdbus::Error(std::string(kInterface) + ".Failed", e.what());
          }
        });
    object_->finishRegistration();
    loop_ = std::make_unique<DbusLoop>(*connection_, "The single-instance service");
  } catch (const sdbus::Error& e) {
    std::cerr << "A later start cannot reach this program: " << e.what() << '\n';
    object_.reset();
  }
}

}  // namespace lumastra::platform
