/*
 * Builds and runs the application. The constructor wires the main window's, the tray's and the
 * drop callbacks to the subsystems, then runs start_up. A start-up failure is logged and
 * remembered, not thrown. run() then serves the normal loop, or recovers with whatever start-up
 * left, turning to the fallback window when there is no main window or the loop fails. The
 * destructor waits for the upload threads before the facilities stop.
 */
#include <chrono>
#include <string>

#include "app/modern_image_uploader.hpp"
#include "app/upload_directory.hpp"
#include "app/window_class.hpp"
#include "base/process.hpp"
#include "log/log.hpp"
#include "platform/desktop/toolkit_setup.hpp"
#include "settings/saved_settings.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"
#include "ui/emoji_pictures.hpp"

namespace lumastra {

namespace {

std::filesystem::path upload_dir_of(const AppOptions& options) {
  // For example, an executable in /opt/lumastra gives /opt/lumastra/uploads.
  return options.upload_dir ? *options.upload_dir : platform::executable_path().parent_path() / "uploads";
}

}  // namespace

ModernImageUploader::ModernImageUploader(platform::Facilities facilities, AppOptions options)
    : context_(std::move(facilities), upload_dir_of(options), options.upload, options.delays),
      main_window_(context_, {[this] { uploads_.browse_and_upload(); }, [this] { uploads_.bulk_upload(); },
                              [this] { settings_.show_settings(); }},
                   {[this] { uploads_.browse_and_upload(); },
                    [this](const std::vector<std::filesystem::path>& paths) {
                      // Dropped files go through the multiple-image upload, marked as the drop
                      // flow.
                      uploads_.upload_multiple_images(paths, UploadFlow::drop);
                    }}),
      start_mode_(std::move(options.arguments)),
      tray_(context_, {.show_main_window = [this] { main_window_.show_main_window(); },
                       .browse_and_upload = [this] { uploads_.browse_and_upload(); },
                       .bulk_upload = [this] { uploads_.bulk_upload(); },
                       .open_recent_uploads = [this] { results_.show_recent_uploads(); },
                       .show_settings = [this] { settings_.show_settings(); },
                       .safe_take_screenshot = [this] { captures_.safe_take_screenshot(); },
                       .safe_quit_app = [this] { safe_quit_app(); }}) {
  tk::set_window_class(kWindowClass);
  draw_emoji_from(platform::emoji_picture_folder());
  try {
    // No failure from start_up leaves the constructor. start_up_failed_ makes run() recover
    // instead of serving the normal loop.
    start_up();
  } catch (const std::exception& e) {
    log_line(std::string("Uygulama başlatma hatası: ") + e.what());
    log_report(e, "start-up");
    start_up_failed_ = true;
  }
}

void ModernImageUploader::run() {
  if (start_up_failed_)
    recover_from_start_up_failure();
  else
    safe_mainloop();
}

// The steps that the failure skipped (the hotkey among them) stay undone.
void ModernImageUploader::recover_from_start_up_failure() {
  if (!context_.main_window_exists()) {
    fallback_.create_fallback_window();
    return;
  }
  try {
    // The main window may be hidden or half-built; it is shown as it stands.
    context_.root.root().deiconify();
    tk::run_loop();
  } catch (const std::exception& e) {
    log_report(e, "main window after a start-up failure");
    fallback_.create_fallback_window();
  }
}

// The flows' threads still use the subsystems: they end first.
ModernImageUploader::~ModernImageUploader() {
  context_.upload_runs.wait_for_threads();
  context_.stop_facilities();
}

void ModernImageUploader::start_up() {
  // Starts with no stored root, so nothing from an earlier attempt stands in for the window built
  // below.
  context_.root = {};
  try {
    ensure_upload_directory(context_.upload_dir);
  } catch (const std::exception&) {
    // A main window retried from the fallback window still uploads to the configured host.
    load_configuration();
    // The directory failure still propagates after the configuration is loaded, so the constructor
    // marks start-up as failed.
    throw;
  }
  load_configuration();
  // Read from the merged configuration, saved settings included; an absent key means false.
  auto_startup_ = read_flag(context_.config.snapshot(), "auto_startup", false);
  const bool at_login = start_mode_.is_windows_startup();
  main_window_.create_main_window();
  // Only both together start hidden: auto-start saved and a start recognised as at Windows login.
  // Any other start shows the window.
  if (auto_startup_ && at_login) {
    log_line("🚀 Windows açılışında tray modunda başlatılıyor...");
    main_window_.start_hidden();
  } else {
    log_line("🖥️ Manuel açılış - Ana pencere gösteriliyor...");
    context_.root.root().deiconify();
  }
  tray_.safe_create_tray_icon();
  // The Print Screen listener and the single-instance service start only after the hotkey_start
  // delay, on the UI thread.
  context_.ui.after(context_.delays.hotkey_start, [this] {
    captures_.setup_print_screen_listener();
    // A later start of the program shows this one's main window.
    if (context_.facilities.single_instance)
      context_.facilities.single_instance->serve([this] { context_.ui.post([this] { main_window_.show_main_window(); }); });
  });
}

// The user's saved choices outlive the run; the host settings stay the configuration's.
void ModernImageUploader::load_configuration() {
  // The whole record is replaced in one change: the loaded configuration first, then the saved
  // settings merged over it.
  context_.config.change([](Config& record) {
    record = load_config();
    merge_saved_settings(record);
  });
}

void ModernImageUploader::safe_mainloop() {
  try {
    if (context_.main_window_exists()) {
      tk::run_loop();
      return;
    }
    log_line("Ana pencere bulunamadı, fallback window oluşturuluyor...");
    fallback_.create_fallback_window();
  } catch (const std::exception& e) {
    log_line(std::string("Mainloop hatası: ") + e.what());
    log_report(e, "event loop");
    // A failing loop is logged with its report, then the fallback window takes over.
    fallback_.create_fallback_window();
  }
}

}  // namespace lumastra
