/*
 * Publishes a tray icon as a StatusNotifierItem. On the bus loop it takes a per-icon service name,
 * exports the item and its DbusMenu, and registers with the watcher, while run_detached waits on a
 * promise for the answer. It then follows NameOwnerChanged so that a watcher appearing later is
 * given the item again. set_visible, stop and the destructor move their work onto the loop thread,
 * where the bus objects, visible_ and the handlers are touched. A lost bus drops every object, and
 * the program goes on without an icon.
 */
#include "platform/tray/linux/sni_icon.hpp"

#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <iostream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/linux/dbus_loop.hpp"
#include "platform/tray/linux/dbus_menu.hpp"

namespace lumastra::platform {
namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
// A watcher that has just taken its name may not have its object yet.
constexpr auto retry_delay = std::chrono::milliseconds(200);
constexpr auto call_timeout = std::chrono::seconds(2);

using Pixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;

std::string next_service_name() {
  // The counter gives several icons in one process distinct names. With pid 1234, the first icon
  // gets the suffix -1234-1 and the next -1234-2.
  static std::atomic<int> count{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

// ARGB32 in network byte order, as the item's pixmaps are given.
std::vector<Pixmap> pixmaps_of(const image::Rgba& image) {
  std::vector<std::uint8_t> argb;
  argb.reserve(image.pixels.size());
  // Each RGBA quadruple becomes A, R, G, B, so 10, 20, 30, 255 turns into 255, 10, 20, 30. Bytes
  // short of a whole pixel at the end are dropped.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    argb.push_back(image.pixels[i + 3]);
    argb.push_back(image.pixels[i]);
    argb.push_back(image.pixels[i + 1]);
    argb.push_back(image.pixels[i + 2]);
  }
  return {Pixmap{image.width, image.height, std::move(argb)}};
}

}  // namespace

SniIcon::SniIcon(TrayIconContent content, std::shared_ptr<DbusLoop> bus)
    : content_(std::move(content)), service_(next_service_name()), loop_(std::move(bus)) {}

SniIcon::~SniIcon() {
  // stop clears the handlers first. drop_objects asserts the loop thread, so it is sent there, and
  // only when a start made objects to drop.
  stop();
  if (started_) loop_->loop().call([this] { drop_objects(); });
}

void SniIcon::set_click_handlers(std::function<void()> click, std::function<void()> double_click) {
  click_ = std::move(click);
  double_click_ = std::move(double_click);
}

void SniIcon::run_detached() {
  // Set first, because set_visible and stop do nothing while started_ is false.
  started_ = true;
  // Shared with the callback, so an answer that comes after the wait gave up still has a promise
  // to fill.
  auto registered = std::make_shared<std::promise<std::string>>();
  loop_->call([this, registered](sdbus::IConnection& connection) {
    start_on_loop(connection);
    register_with_watcher([registered](const sdbus::Error* error) {
      // An empty string means success; an error becomes "name: message" for the exception text.
      registered->set_value(error ? error->getName() + ": " + error->getMessage() : std::string());
    });
  });
  auto outcome = registered->get_future();
  // The wait is one second longer than the call's own timeout, so a watcher that is silent
  // normally shows up as a timeout error from the call.
  if (outcome.wait_for(call_timeout + std::chrono::seconds(1)) != std::future_status::ready)
    throw std::runtime_error("the StatusNotifierWatcher did not answer");
  const std::string error = outcome.get();
  if (!error.empty()) throw std::runtime_error("no StatusNotifierWatcher took the icon (" + error + ")");
}

// The program goes on without its icon when the bus is lost.
void SniIcon::start_on_loop(sdbus::IConnection& connection) {
  loop_->loop().assert_current();
  connection_ = &connection;
  // The handler zeroes its own id before drop_objects, so drop_objects does not forget a handler
  // while it runs.
  loss_handler_ = loop_->on_loss([this](const std::exception& failure) {
    std::cerr << "The tray icon lost the session bus and stops: " << failure.what() << '\n';
    loss_handler_ = 0;
    drop_objects();
  });
  // The name is taken before the item is exported and registered, because the watcher is given
  // this service name.
  connection.requestName(service_);
  export_item();
  watch_for_watcher();
}

void SniIcon::drop_objects() {
  loop_->loop().assert_current();
  if (loss_handler_ != 0) loop_->forget(std::exchange(loss_handler_, 0));
  // With connection_ null, later set_visible and stop calls skip their bus work.
  bus_.reset();
  watcher_.reset();
  item_.reset();
  menu_.reset();
  connection_ = nullptr;
}

// Every property is fixed when it is registered. Later changes to content_ are not shown.
void SniIcon::export_item() {
  menu_ = std::make_unique<DbusMenu>(*connection_, content_.menu);
  item_ = sdbus::createObject(*connection_, item_path);
  auto& o = *item_;
  const auto text = [&o](const char* name, std::string value) {
    o.registerProperty(name).onInterface(item_interface).withGetter([value] { return value; });
  };
  text("Category", "ApplicationStatus");
  text("Id", content_.id);
  text("Title", content_.tooltip);
  text("Status", "Active");
  // The icon is sent as a pixmap, so the named-icon properties stay empty.
  text("IconName", "");
  text("OverlayIconName", "");
  text("AttentionIconName", "");
  text("AttentionMovieName", "");
  text("IconThemePath", "");
  o.registerProperty("WindowId").onInterface(item_interface).withGetter([] { return std::int32_t{0}; });
  o.registerProperty("ItemIsMenu").onInterface(item_interface).withGetter([] { return false; });
  o.registerProperty("Menu").onInterface(item_interface).withGetter([] { return sdbus::ObjectPath(DbusMenu::object_path); });
  const auto pixmaps = pixmaps_of(content_.image);
  o.registerProperty("IconPixmap").onInterface(item_interface).withGetter([pixmaps] { return pixmaps; });
  for (const char* name : {"OverlayIconPixmap", "AttentionIconPixmap"})
    o.registerProperty(name).onInterface(item_interface).withGetter([] { return std::vector<Pixmap>{}; });
  const ToolTip tooltip{std::string(), std::vector<Pixmap>{}, content_.tooltip, std::string()};
  o.registerProperty("ToolTip").onInterface(item_interface).withGetter([tooltip] { return tooltip; });
  // Activate runs the click handler and SecondaryActivate the double-click handler. After stop
  // both are empty and do nothing.
  o.registerMethod("Activate").onInterface(item_interface).withInputParamNames("x", "y").implementedAs([this](std::int32_t, std::int32_t) {
    if (const auto click = click_) click();
  });
  o.registerMethod("SecondaryActivate").onInterface(item_interface).withInputParamNames("x", "y").implementedAs([this](std::int32_t, std::int32_t) {
    if (const auto double_click = double_click_) double_click();
  });
  // ContextMenu and Scroll are accepted and ignored; hosts reach the menu through the Menu
  // property.
  o.registerMethod("ContextMenu").onInterface(item_interface).withInputParamNames("x", "y").implementedAs([](std::int32_t, std::int32_t) {});
  o.registerMethod("Scroll").onInterface(item_interface).withInputParamNames("delta", "orientation").implementedAs([](std::int32_t, const std::string&) {});
  for (const char* name : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip"})
    o.registerSignal(name).onInterface(item_interface);
  o.registerSignal("NewStatus").onInterface(item_interface).withParameters<std::string>();
  o.finishRegistration();
}

void SniIcon::watch_for_watcher() {
  // The watcher proxy carries the registration calls. The bus proxy hears NameOwnerChanged, so a
  // watcher that starts later is noticed.
  watcher_ = sdbus::createProxy(*connection_, watcher_name, watcher_path);
  watcher_->finishRegistration();
  bus_ = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  bus_->uponSignal("NameOwnerChanged")
      .onInterface("org.freedesktop.DBus")
      .call([this](const std::string& name, const std::string&, const std::string& new_owner) {
        // Only the watcher's name gaining an owner matters, and only while the icon is visible.
        if (name != watcher_name || new_owner.empty() || !visible_) return;
        register_with_watcher([this](const sdbus::Error* error) {
          if (!error) return;
          // One retry after the delay. The weak pointer skips it if drop_objects has reset
          // watcher_ in the meantime, and its result is ignored.
          loop_->loop().run_after(retry_delay, [this, alive = std::weak_ptr<sdbus::IProxy>(watcher_)] {
            if (!alive.expired() && visible_) register_with_watcher([](const sdbus::Error*) {});
          });
        });
      });
  bus_->finishRegistration();
}

// Asynchronous: the watcher may read the item's properties before it answers.
void SniIcon::register_with_watcher(std::function<void(const sdbus::Error*)> done) {
  watcher_->callMethodAsync("RegisterStatusNotifierItem")
      .onInterface(watcher_name)
      .withTimeout(call_timeout)
      .withArguments(service_)
      .uponReplyInvoke([done = std::move(done)](const sdbus::Error* error) { done(error); });
}

void SniIcon::show_on_loop() {
  loop_->loop().assert_current();
  // Showing twice is a no-op. Otherwise the name is taken again and the item registered anew.
  if (visible_) return;
  visible_ = true;
  connection_->requestName(service_);
  register_with_watcher([](const sdbus::Error*) {});
}

void SniIcon::hide_on_loop() {
  loop_->loop().assert_current();
  if (!visible_) return;
  visible_ = false;
  // Releasing the name makes the item's service vanish from the bus, which is how the watcher
  // loses it.
  connection_->releaseName(service_);
}

void SniIcon::set_visible(bool visible) {
  // Before run_detached there is nothing to show. After a bus loss connection_ is null and the
  // request is dropped on the loop.
  if (!started_) return;
  loop_->loop().call([this, visible] {
    if (connection_) visible ? show_on_loop() : hide_on_loop();
  });
}

// The name goes at once, and with the handlers gone no action runs afterwards, from whichever
// thread this is called.
void SniIcon::stop() {
  // call_once makes repeated or concurrent calls run the body once.
  std::call_once(stopped_, [this] {
    if (!started_) return;
    loop_->loop().call([this] {
      if (connection_) hide_on_loop();
      click_ = nullptr;
      double_click_ = nullptr;
    });
  });
}

}  // namespace lumastra::platform
