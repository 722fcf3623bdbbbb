#include "platform/tray/linux/xembed_icon.hpp"

#include <stdexcept>
#include <utility>

#include "platform/tray/linux/x_popup_menu.hpp"
#include "platform/tray/linux/x_tooltip.hpp"
#include "platform/tray/linux/xembed_dock.hpp"

namespace lumastra::platform {

bool XembedIcon::tray_manager_present() { return XembedDock::tray_manager_present(); }

XembedIcon::XembedIcon(TrayIconContent content) : content_(std::move(content)) {}

// Dropped by one of its own actions, the loop only detaches: it holds the dock until the
// action has returned.
XembedIcon::~XembedIcon() { stop(); }

void XembedIcon::set_click_handlers(std::function<void()> click, std::function<void()> double_click) {
  click_ = std::move(click);
  double_click_ = std::move(double_click);
}

void XembedIcon::run_detached() {
  dock_ = std::make_shared<XembedDock>(std::move(content_), XembedDock::Handlers{click_, double_click_});
  const bool docked = dock_->docked();
  loop_ = std::make_unique<FdLoop>("the XEmbed tray icon");
  loop_->call([this] { loop_->add(dock_); });
  if (!docked) throw std::runtime_error("no X system tray on this screen");
}

void XembedIcon::set_visible(bool visible) {
  if (!loop_) return;
  loop_->call([this, visible] { dock_->set_visible(visible); });
}

// On the loop's thread (the quit item) the icon goes at once and the loop is only asked to
// end; elsewhere this returns once the loop has ended, so no action runs afterwards.
void XembedIcon::stop() {
  std::call_once(stopped_, [this] {
    if (!loop_) return;
    loop_->call([this] { dock_->end(); });
    loop_->stop();
  });
}

}  // namespace lumastra::platform
