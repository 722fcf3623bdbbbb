#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance/single_instance.hpp"
#include <sdbus-c++/sdbus-c++.h>
#include "platform/linux/dbus_loop.hpp"


namespace lumastra::platform {

// The session is claimed by owning a well-known name on the D-Bus session bus; the owner
// serves the method Activate on an object of its own, which a later start calls.
class DbusSingleInstance final : public SingleInstance {
 public:
  static constexpr char kBusName[] = "io.lumastra.Lumastra";
  static constexpr char kObjectPath[] = "/io/lumastra/Lumastra";
  static constexpr char kInterface[] = "io.lumastra.Lumastra";

  // Another name serves tests that must not meet the real program; an instance of its own
  // makes a connection of its own.
  explicit DbusSingleInstance(std::string bus_name = kBusName,
                              std::shared_ptr<DbusLoop> bus = std::make_shared<DbusLoop>());
  // Stops serving and gives the name up.
  ~DbusSingleInstance() override;
  DbusSingleInstance(const DbusSingleInstance&) = delete;
  DbusSingleInstance& operator=(const DbusSingleInstance&) = delete;

  bool claim() override;
  void serve(std::function<void()> on_activate) override;

 private:
  // On the connection's one thread, as everything below: the caller's before the loop starts,
  // the loop's afterwards.
  bool claim_on(sdbus::IConnection& connection);
  bool request_name(sdbus::IConnection& connection);
  bool owner_keeps_the_session(sdbus::IConnection& connection);
  void activate_owner(sdbus::IConnection& connection);
  void export_object(sdbus::IConnection& connection);
  void serve_on_loop(std::function<void()> on_activate);
  void answer(sdbus::Result<>&& result);
  void drop_objects();

  std::string bus_name_;
  std::shared_ptr<DbusLoop> loop_;
  std::atomic<bool> claimed_ = false;
  sdbus::IConnection* name_on_ = nullptr;
  std::unique_ptr<sdbus::IObject> object_;
  std::function<void()> on_activate_;
  // Activate calls that came before the program served.
  std::vector<sdbus::Result<>> waiting_;
  int loss_handler_ = 0;
};

}  // namespace lumastra::platform
