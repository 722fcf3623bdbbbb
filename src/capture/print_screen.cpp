#include <chrono>
#include <memory>

#include "app/modern_image_uploader.hpp"
#include "capture/screenshot_file.hpp"
#include "config/truthiness.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "log/log.hpp"
#include "tk/dialogs.hpp"
#include "tk/loop.hpp"
#include "upload/naming.hpp"

namespace lumastra {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void ModernImageUploader::setup_print_screen_listener() {
  try {
    if (!facilities_.hotkey) throw std::runtime_error("no global hotkey facility");
    facilities_.hotkey->listen_print_screen([this] { safe_auto_screenshot(); });
    log_line("Print Screen tuş dinleyicisi aktif");
  } catch (const std::exception& e) {
    log_line(std::string("Print Screen dinleyicisi kurulamadı: ") + e.what());
  }
}

// Hotkey thread: the main window's state comes from what the UI thread last saw of it.
void ModernImageUploader::safe_auto_screenshot() {
  if (main_window_viewable_) auto_screenshot();
}

void ModernImageUploader::auto_screenshot() {
  if (!main_window_alive_) {
    log_line("Ana pencere bulunamadı, ekran görüntüsü alınmıyor");
    return;
  }
  log_line("Print Screen tuşuna basıldı - Ekran görüntüsü alınıyor...");
  try {
    image::Rgba screenshot = facilities_.screen_capture->capture();
    const Config settings = config_snapshot();
    const fs::path file = claim_screenshot_file(upload_dir, local_now());
    image::write_screenshot_png(file, screenshot);
    const UploadOutcome outcome =
        lumastra::http_upload_file(settings, file, file.filename().string(), upload_options);
    if (!outcome.success) {
      queue_on_ui_thread([this] { show_error_box("Ekran görüntüsü sunucuya yüklenemedi!"); });
      return;
    }
    const std::string link = make_link(settings.at("server_url").get<std::string>(), "/uploads/",
                                       outcome.server_filename);
    if (json_truthy(settings.at("auto_copy_link"))) copy_quietly(link);
    auto shared = std::make_shared<image::Rgba>(std::move(screenshot));
    queue_on_ui_thread([this, shared, link, name = outcome.server_filename] {
      show_screenshot_result(*shared, link, name);
    });
    std::error_code ignored;
    fs::remove(file, ignored);
  } catch (const std::exception& e) {
    log_line(std::string("Otomatik ekran görüntüsü hatası: ") + e.what());
    queue_on_ui_thread([this, text = std::string("Ekran görüntüsü alınamadı: ") + e.what()] {
      show_error_box(text);
    });
  }
}

void ModernImageUploader::show_screenshot_result(const image::Rgba& screenshot, const std::string& link,
                                                 const std::string& filename) {
  try {
    const image::Rgba preview = image::thumbnail_pixels(screenshot, 200, 150);
    build_result_window(kScreenshotResult, filename, link, [&preview] { return preview; });
  } catch (const std::exception& e) {
    log_line(std::string("Sonuç penceresi hatası: ") + e.what());
    tk::message_box(any_live_window(), tk::MessageKind::info, "Yükleme Tamamlandı", "Link: " + link);
  }
}

void ModernImageUploader::copy_quietly(const std::string& text) {
  try {
    if (facilities_.clipboard) facilities_.clipboard->set_text(text);
  } catch (const std::exception&) {
  }
}

// The task runs on the UI thread 100 ms after it arrives there.
void ModernImageUploader::queue_on_ui_thread(std::function<void()> task) {
  tk::post([task = while_alive(std::move(task))] { tk::after(100ms, task); });
}

Config ModernImageUploader::config_snapshot() const {
  std::lock_guard lock(config_mutex_);
  return config;
}

}  // namespace lumastra
