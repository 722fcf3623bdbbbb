#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rgba.hpp"

namespace lumastra::platform {

// One plain entry of a tray icon's menu; the tray thread calls its action.
struct TrayMenuItem {
  std::string text;
  std::function<void()> action;
};

// What a tray icon shows: the identifier desktops know it by, its picture, tooltip and menu.
struct TrayIconContent {
  std::string id;
  image::Rgba image;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
};

// An icon in the desktop's system tray. Every operation is safe from any thread, the tray
// thread included.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Set before the run starts; the tray thread calls them.
  virtual void set_click_handlers(std::function<void()> click, std::function<void()> double_click) = 0;
  // Puts the icon on screen and returns; from then on the facility's own thread (the tray
  // thread) calls the actions. Throws, naming the reason, when no tray on this desktop shows
  // it; the icon still joins a tray that appears later.
  virtual void run_detached() = 0;
  virtual void set_visible(bool visible) = 0;
  // The icon leaves every tray at once and calls nothing more.
  virtual void stop() = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual std::shared_ptr<TrayIcon> create_icon(TrayIconContent content) = 0;
};

}  // namespace lumastra::platform
