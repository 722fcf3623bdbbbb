/*
 * Publishes a fixed, flat list of items as a com.canonical.dbusmenu object at
 * DbusMenu::object_path. The constructor registers every method, property and signal and then
 * finishes registration. Id 0 is the root, and item id n is items_[n-1]. Every query is answered
 * afresh from items_, which nothing changes after construction, so the revision stays 1. Clicks
 * arrive through Event or EventGroup and reach on_event, which runs the item's action.
 */
#include "platform/tray/linux/dbus_menu.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace lumastra::platform {
namespace {

constexpr const char* interface = "com.canonical.dbusmenu";
constexpr std::uint32_t revision = 1;

using Properties = std::map<std::string, sdbus::Variant>;
using Layout = sdbus::Struct<std::int32_t, Properties, std::vector<sdbus::Variant>>;
using ItemProperties = sdbus::Struct<std::int32_t, Properties>;

}  // namespace

DbusMenu::DbusMenu(sdbus::IConnection& connection, std::vector<TrayMenuItem> items)
    : items_(std::move(items)), object_(sdbus::createObject(connection, object_path)) {
  // Id 0 has only children-display. Id n reads its label from items_[n-1], so id 2 shows
  // items_[1].text, and every item is enabled and visible. at() throws on a bad id, so callers
  // check with known first.
  const auto properties_of = [this](std::int32_t id) {
    if (id == 0) return Properties{{"children-display", sdbus::Variant(std::string("submenu"))}};
    return Properties{{"label", sdbus::Variant(items_.at(static_cast<std::size_t>(id - 1)).text)},
                      {"enabled", sdbus::Variant(true)},
                      {"visible", sdbus::Variant(true)}};
  };
  // Accepts 0 through items_.size(). With three items, ids 0 to 3 are known, and -1 and 4 are not.
  const auto known = [this](std::int32_t id) { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); };
  auto& o = *object_;
  o.registerMethod("GetLayout")
      .onInterface(interface)
      .withInputParamNames("parentId", "recursionDepth", "propertyNames")
      .withOutputParamNames("revision", "layout")
      .implementedAs([=, this](std::int32_t parent, std::int32_t depth, const std::vector<std::string>&) {
        // An unknown parent fails the call with UnknownItem rather than returning an empty layout.
        if (!known(parent)) throw sdbus::Error("com.canonical.dbusmenu.Error.UnknownItem", "no such item");
        std::vector<sdbus::Variant> children;
        // Only the root has children, and only when some depth is asked for. Both -1 (every level)
        // and any positive depth list all items as leaves with empty child lists.
        if (parent == 0 && depth != 0) {
          for (std::int32_t id = 1; static_cast<std::size_t>(id) <= items_.size(); ++id)
            children.emplace_back(Layout{id, properties_of(id), {}});
        }
        return std::make_tuple(revision, Layout{parent, properties_of(parent), children});
      });
  o.registerMethod("GetGroupProperties")
      .onInterface(interface)
      .withInputParamNames("ids", "propertyNames")
      .withOutputParamNames("properties")
      .implementedAs([=](const std::vector<std::int32_t>& ids, const std::vector<std::string>&) {
        // Unknown ids are skipped silently. The requested property names are ignored, so every
        // property of each known id is returned.
        std::vector<ItemProperties> result;
        for (const auto id : ids)
          if (known(id)) result.emplace_back(id, properties_of(id));
        return result;
      });
  o.registerMethod("GetProperty")
      .onInterface(interface)
      .withInputParamNames("id", "name")
      .withOutputParamNames("value")
      .implementedAs([=](std::int32_t id, const std::string& name) {
        // An unknown id counts as having no properties. It therefore fails with UnknownProperty,
        // not UnknownItem.
        const Properties properties = known(id) ? properties_of(id) : Properties{};
        const auto found = properties.find(name);
        if (found == properties.end()) throw sdbus::Error("com.canonical.dbusmenu.Error.UnknownProperty", name);
        return found->second;
      });
  o.registerMethod("Event")
      .onInterface(interface)
      .withInputParamNames("id", "eventId", "data", "timestamp")
      .implementedAs([this](std::int32_t id, const std::string& event_id, const sdbus::Variant&, std::uint32_t) {
        on_event(id, event_id);
      });
  o.registerMethod("EventGroup")
      .onInterface(interface)
      .withInputParamNames("events")
      .withOutputParamNames("idErrors")
      .implementedAs([=, this](const std::vector<sdbus::Struct<std::int32_t, std::string, sdbus::Variant, std::uint32_t>>& events) {
        // Ids outside the known range come back in idErrors. Id 0 is known, so it is no error, yet
        // on_event ignores it.
        std::vector<std::int32_t> errors;
        for (const auto& event : events) {
          if (!known(event.get<0>())) errors.push_back(event.get<0>());
          else on_event(event.get<0>(), event.get<1>());
        }
        return errors;
      });
  // The items never change, so no item ever needs an update before it is shown.
  o.registerMethod("AboutToShow")
      .onInterface(interface)
      .withInputParamNames("id")
      .withOutputParamNames("needUpdate")
      .implementedAs([](std::int32_t) { return false; });
  o.registerMethod("AboutToShowGroup")
      .onInterface(interface)
      .withInputParamNames("ids")
      .withOutputParamNames("updatesNeeded", "idErrors")
      .implementedAs([](const std::vector<std::int32_t>&) {
        return std::make_tuple(std::vector<std::int32_t>{}, std::vector<std::int32_t>{});
      });
  o.registerProperty("Version").onInterface(interface).withGetter([] { return std::uint32_t{3}; });
  o.registerProperty("TextDirection").onInterface(interface).withGetter([] { return std::string("ltr"); });
  o.registerProperty("Status").onInterface(interface).withGetter([] { return std::string("normal"); });
  o.registerProperty("IconThemePath").onInterface(interface).withGetter([] { return std::vector<std::string>{}; });
  // The signals are declared so that clients see them in introspection; nothing here emits them.
  o.registerSignal("LayoutUpdated").onInterface(interface).withParameters<std::uint32_t, std::int32_t>();
  o.registerSignal("ItemsPropertiesUpdated")
      .onInterface(interface)
      .withParameters<std::vector<ItemProperties>,
                      std::vector<sdbus::Struct<std::int32_t, std::vector<std::string>>>>();
  o.registerSignal("ItemActivationRequested").onInterface(interface).withParameters<std::int32_t, std::uint32_t>();
  o.finishRegistration();
}

DbusMenu::~DbusMenu() = default;

void DbusMenu::on_event(int id, const std::string& event_id) {
  // Only "clicked" on ids 1 to items_.size() acts. Other event kinds and the root are ignored, and
  // so is an item whose action is empty.
  if (event_id != "clicked" || id < 1 || static_cast<std::size_t>(id) > items_.size()) return;
  const auto& action = items_[static_cast<std::size_t>(id - 1)].action;
  if (action) action();
}

}  // namespace lumastra::platform
