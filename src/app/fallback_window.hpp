#pragma once

#include <functional>

#include "context/app_context.hpp"
#include "tk/widget.hpp"
#include "ui/main_window.hpp"

namespace lumastra {

// The small centred window that keeps the program reachable when its main window cannot be
// built or its event loop fails: it offers to build the main window again, a limited settings
// window and quit. A toolkit root window of its own, kept in the context while it exists.
// UI thread only.
class FallbackWindow {
 public:
  FallbackWindow(AppContext& context, MainWindow& main_window, std::function<void()> quit)
      : context_(context), main_window_(main_window), quit_(std::move(quit)) {}

  // Makes the window and runs the event loop until it ends. Never fails towards its caller:
  // when even this window cannot be made, it waits forever.
  void create_fallback_window();
  // The window manager's close request: never just a close, always a retry.
  void on_fallback_close(const tk::Widget& window);
  // Destroys the fallback window and brings the main window back, building it when it is
  // missing; a failed build ends in a new fallback window whose loop runs nested in this call.
  void retry_main_window();
  void show_fallback_settings();

 private:
  void build_content(const tk::Widget& window);

  AppContext& context_;
  MainWindow& main_window_;
  std::function<void()> quit_;
};

}  // namespace lumastra
