#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "context/app_context.hpp"
#include "platform/drop/native_file_drop.hpp"
#include "tk/widget.hpp"
#include "ui/drop_data.hpp"

namespace lumastra {

// What the drop area starts; the flows that own them hand them in.
struct FileDropCommands {
  std::function<void()> browse_and_upload;
  std::function<void(const std::vector<std::filesystem::path>&)> upload_multiple_images;
};

// One drop on the main window, as the drag-and-drop extension delivers it.
struct DropEvent {
  DropData data;
};

// Files dropped on the main window go to the bulk upload, through the toolkit's drag-and-drop
// extension or, where the system has one that reaches toolkit windows (Windows), its own drag
// and drop; without either the drop area only lights up under the pointer and answers clicks.
// UI thread only.
class FileDrop {
 public:
  // `drop_frame` is the main window's field, which each build of the window refreshes.
  FileDrop(AppContext& context, const tk::Widget& drop_frame, FileDropCommands commands)
      : context_(context), drop_frame_(drop_frame), commands_(std::move(commands)) {}

  void setup_drag_drop();
  void setup_windows_drag_drop();
  void setup_simple_drag_drop();
  void setup_clipboard_monitoring();
  void handle_drag_enter();
  void handle_drag_leave();
  void handle_drop(const DropEvent& event);

 private:
  bool accept_native_drops();
  void deliver_drop(DropData data);
  void paint_drop_area(const char* colour);

  AppContext& context_;
  const tk::Widget& drop_frame_;
  FileDropCommands commands_;
  std::unique_ptr<platform::NativeFileDrop> native_drop_;
};

}  // namespace lumastra
