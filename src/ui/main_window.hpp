#pragma once

#include <functional>

#include "context/app_context.hpp"
#include "tk/widget.hpp"
#include "ui/file_drop.hpp"

namespace lumastra {

// What the main window's buttons and drop area start; the flows that own them hand them in.
struct MainWindowCommands {
  std::function<void()> browse_and_upload;
  std::function<void()> bulk_upload;
  std::function<void()> show_settings;
};

// The compact main window near the bottom-right corner: header, toolbar, drop area, footer.
// UI thread only.
class MainWindow {
 public:
  MainWindow(AppContext& context, MainWindowCommands commands, FileDropCommands drop_commands)
      : context_(context),
        commands_(std::move(commands)),
        file_drop_(context, drop_frame_, std::move(drop_commands)) {}
  // The file drop refers to this window's drop frame.
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void create_main_window();
  void center_window();
  void create_modern_ui();
  void create_header(const tk::Widget& parent);
  void create_toolbar(const tk::Widget& parent);
  void create_drop_area(const tk::Widget& parent);
  void create_footer(const tk::Widget& parent);
  void show_main_window();
  // Withdraws the window just built, as at a login start; it takes its place when first shown.
  void start_hidden();
  void hide_window();
  void on_closing();

  const tk::Widget& drop_frame() const { return drop_frame_; }
  const tk::Widget& inner_frame() const { return inner_frame_; }
  const tk::Widget& drop_label() const { return drop_label_; }
  FileDrop& file_drop() { return file_drop_; }

 private:
  void track_main_window_state();
  void set_window_icon();
  void untie_transient_windows();

  AppContext& context_;
  MainWindowCommands commands_;
  tk::Widget drop_frame_;
  tk::Widget inner_frame_;
  tk::Widget drop_label_;
  FileDrop file_drop_;
  // The window manager places a window that was withdrawn right after its first map anew when
  // it shows (centred, for most), whatever place it was given.
  bool place_when_shown_ = false;
};

}  // namespace lumastra
