#pragma once

#include <memory>
#include <string>

#include "platform/instance/single_instance.hpp"

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace lumastra::platform {

// The session is claimed by owning a well-known name on the D-Bus session bus; the owner
// serves the method Activate on an object of its own, which a later start calls.
class DbusLoop;

class DbusSingleInstance final : public SingleInstance {
 public:
  static constexpr char kBusName[] = "io.lumastra.Lumastra";
  static constexpr char kObjectPath[] = "/io/lumastra/Lumastra";
  static constexpr char kInterface[] = "io.lumastra.Lumastra";

  // Another name serves tests that must not meet the real program.
  explicit DbusSingleInstance(std::string bus_name = kBusName);
  // Stops serving; the bus releases the name with the connection.
  ~DbusSingleInstance() override;
  DbusSingleInstance(const DbusSingleInstance&) = delete;
  DbusSingleInstance& operator=(const DbusSingleInstance&) = delete;

  bool claim() override;
  void serve(std::function<void()> on_activate) override;

 private:
  bool request_name();
  bool owner_keeps_the_session();
  void activate_owner();

  std::string bus_name_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::unique_ptr<DbusLoop> loop_;
};

}  // namespace lumastra::platform
