/*
 * Chooses how the main window takes dropped files and turns each drop into a bulk upload.
 * setup_drag_drop tries the tkdnd extension, then the system's own drops, and otherwise falls back
 * to pointer highlighting and click-to-browse. Both real drop routes end in deliver_drop, which
 * posts the data to the UI thread. There, handle_drop keeps the items that exist on disk and
 * passes them to upload_multiple_images, or warns when none remain.
 */
#include "ui/file_drop.hpp"

#include <string>
#include <system_error>

#include "log/log.hpp"
#include "base/utf8_path.hpp"
#include "tk/dialogs.hpp"
#include "tk/error.hpp"
#include "ui/drop_extension.hpp"

namespace lumastra {

void FileDrop::setup_drag_drop() {
  // Any earlier native drop object is released before a new route is chosen, so at most one is
  // held at a time.
  native_drop_.reset();
  try {
    if (load_drop_extension(context_.root)) {
      accept_file_drops(context_.root.root(), [this](DropData data) { deliver_drop(std::move(data)); });
      log_line("✅ Sürükle-bırak tkdnd eklentisiyle aktif");
    } else if (accept_native_drops()) {
      log_line("✅ Sürükle-bırak Windows'un kendi yöntemiyle aktif");
    } else {
      log_line("⚠️ tkdnd eklentisi bulunamadı, alternatif yöntem kullanılıyor");
      setup_windows_drag_drop();
    }
  } catch (const std::exception& e) {
    log_line(std::string("Drag and drop setup error: ") + e.what());
    // An exception anywhere in the chain above leaves only the click binding on the drop frame.
    setup_simple_drag_drop();
  }
}

bool FileDrop::accept_native_drops() {
  const tk::Widget window = context_.root.root();
  native_drop_ = platform::accept_native_file_drops(
      window.winfo("id"), [this](std::vector<std::string> paths) { deliver_drop(std::move(paths)); });
  // A null result means the system offered no drop hook for this window, and the caller moves on
  // to the next fallback.
  return native_drop_ != nullptr;
}

// The drop is answered first: the drag source waits for that answer, and the upload holds the
// UI thread until the whole batch is done.
void FileDrop::deliver_drop(DropData data) {
  // `this` is captured directly, so this FileDrop must outlive every posted drop.
  context_.ui.post([this, data = std::move(data)] { handle_drop({data}); });
}

void FileDrop::setup_windows_drag_drop() {
  try {
    drop_frame_.bind("<Enter>", [this] { handle_drag_enter(); });
    drop_frame_.bind("<Leave>", [this] { handle_drag_leave(); });
    // The frame's own border and margin answer like the rest of the drop area.
    drop_frame_.bind("<Button-1>", commands_.browse_and_upload);
    setup_clipboard_monitoring();
  } catch (const std::exception& e) {
    log_line(std::string("Windows drag & drop setup error: ") + e.what());
    setup_simple_drag_drop();
  }
}

void FileDrop::setup_simple_drag_drop() {
  drop_frame_.bind("<Button-1>", commands_.browse_and_upload);
  log_line("Basit drag & drop aktif");
}

// Only logs; no clipboard watching is set up.
void FileDrop::setup_clipboard_monitoring() { log_line("Clipboard monitoring devre dışı bırakıldı"); }

void FileDrop::handle_drag_enter() { paint_drop_area("#bbdefb"); }

void FileDrop::handle_drag_leave() { paint_drop_area("#e3f2fd"); }

void FileDrop::paint_drop_area(const char* colour) {
  drop_frame_.configure({{"-bg", colour}});
  // Only the frame and its direct children are recoloured; widgets nested deeper keep their
  // colours.
  for (const tk::Widget& child : drop_frame_.children()) {
    try {
      child.configure({{"-bg", colour}});
    } catch (const tk::Error&) {
      // A child without a background keeps its looks.
    }
  }
}

void FileDrop::handle_drop(const DropEvent& event) {
  context_.ui.assert_current();
  try {
    if (!context_.main_window_exists()) {
      log_line("Ana pencere bulunamadı, dosya sürükleme işlemi iptal edildi");
    } else {
      std::vector<std::filesystem::path> paths;
      for (const std::string& item : drop_items(event.data)) {
        // Items are read as UTF-8 paths. The error_code overload makes a failed check count as
        // "does not exist" instead of throwing, so if one of two dropped files is gone, only the
        // other is uploaded.
        const std::filesystem::path path = platform::path_from_utf8(item);
        std::error_code unreadable;
        if (std::filesystem::exists(path, unreadable)) paths.push_back(path);
      }
      if (!paths.empty()) {
        commands_.upload_multiple_images(paths);
      } else {
        tk::message_box(context_.root, tk::MessageKind::warning, "Uyarı", "Geçerli dosya bulunamadı!");
      }
    }
  } catch (const std::exception& e) {
    // The error box is placed over any live window, rather than over the root as the warning above
    // is.
    tk::message_box(context_.any_live_window(), tk::MessageKind::error, "Hata",
                    std::string("Dosya sürükleme hatası: ") + e.what());
  }
  // Whatever happened, the frame returns to the colour handle_drag_leave uses, though only the
  // frame itself and not its children. The exists check skips a frame that has already been
  // destroyed.
  if (drop_frame_.exists()) drop_frame_.configure({{"-bg", "#e3f2fd"}});
}

}  // namespace lumastra
