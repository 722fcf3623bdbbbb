/*
 * Tray icons whose kind is chosen only when run_detached is called. A StatusNotifierItem comes
 * first, and an XEmbed icon is used if that fails while a tray manager is present. Content and
 * click handlers wait in the wrapper until then. The chosen icon is kept under a mutex, so
 * set_visible and stop from any thread forward to it and do nothing before a choice.
 */
#include "platform/tray/linux/desktop_tray.hpp"

#include <exception>
#include <utility>

#include "platform/tray/linux/sni_icon.hpp"
#include "platform/tray/linux/xembed_icon.hpp"
#include "sync/mutex.hpp"

namespace lumastra::platform {
namespace {

// Chooses the kind of icon when its run starts, then forwards to it.
class DesktopTrayIcon final : public TrayIcon {
 public:
  DesktopTrayIcon(TrayIconContent content, std::shared_ptr<DbusLoop> bus)
      : content_(std::move(content)), bus_(std::move(bus)) {}

  void set_click_handlers(std::function<void()> click, std::function<void()> double_click) override {
    click_ = std::move(click);
    double_click_ = std::move(double_click);
  }

  void run_detached() override {
    // The item is chosen before it runs, so a stop from another thread during its registration
    // already reaches it.
    auto item = std::make_shared<SniIcon>(content_, bus_);
    item->set_click_handlers(click_, double_click_);
    try {
      choose(item);
      item->run_detached();
    } catch (const std::exception&) {
      // With no tray manager, the failure of the StatusNotifierItem goes to the caller unchanged.
      if (!XembedIcon::tray_manager_present()) throw;
      // The failed item is stopped so its click handlers are cleared before the docked icon takes
      // over.
      item->stop();
      auto docked = std::make_shared<XembedIcon>(std::move(content_));
      docked->set_click_handlers(click_, double_click_);
      choose(docked);
      docked->run_detached();
    }
  }

  void set_visible(bool visible) override {
    if (const auto icon = chosen()) icon->set_visible(visible);
  }

  void stop() override {
    if (const auto icon = chosen()) icon->stop();
  }

 private:
  void choose(std::shared_ptr<TrayIcon> icon) {
    sync::Lock lock(mutex_);
    chosen_ = std::move(icon);
  }
  std::shared_ptr<TrayIcon> chosen() {
    sync::Lock lock(mutex_);
    return chosen_;
  }

  TrayIconContent content_;
  std::shared_ptr<DbusLoop> bus_;
  std::function<void()> click_;
  std::function<void()> double_click_;
  sync::Mutex mutex_;
  std::shared_ptr<TrayIcon> chosen_ GUARDED_BY(mutex_);
};

}  // namespace

std::shared_ptr<TrayIcon> DesktopTray::create_icon(TrayIconContent content) {
  return std::make_shared<DesktopTrayIcon>(std::move(content), bus_);
}

}  // namespace lumastra::platform
