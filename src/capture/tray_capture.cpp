#include <chrono>
#include <thread>

#include "app/modern_image_uploader.hpp"
#include "capture/screenshot_file.hpp"
#include "image/png.hpp"
#include "log/log.hpp"
#include "tk/loop.hpp"
#include "upload/naming.hpp"

namespace lumastra {

using namespace std::chrono_literals;

// Tray thread: nothing here touches a window; the UI thread checks and queues the command.
void ModernImageUploader::safe_take_screenshot() {
  try {
    tk::post(while_alive([this] {
      try {
        if (!main_window_exists()) {
          log_line("Ana pencere bulunamadı, screenshot alınamadı");
          return;
        }
        tk::after(100ms, while_alive([this] { take_screenshot(); }));
      } catch (const std::exception& e) {
        log_line(std::string("Screenshot error: ") + e.what());
      }
    }));
  } catch (const std::exception& e) {
    log_line(std::string("Screenshot error: ") + e.what());
  }
}

void ModernImageUploader::take_screenshot() {
  try {
    // The tray menu that started this has to leave the screen before it is read.
    std::this_thread::sleep_for(500ms);
    const image::Rgba screenshot = facilities_.screen_capture->capture();
    const std::filesystem::path file = claim_screenshot_file(upload_dir, local_now());
    image::write_screenshot_png(file, screenshot);
    const UploadOutcome outcome = http_upload_file(file, file.filename().string());
    if (!outcome.success) {
      show_notification("❌ Hata", "Ekran görüntüsü sunucuya yüklenemedi!");
      return;
    }
    const std::string link = make_link(config.at("server_url").get<std::string>(),
                                       config.at("upload_path").get<std::string>(), outcome.server_filename);
    const bool copied = facilities_.clipboard && facilities_.clipboard->set_text(link);
    show_notification("✅ Ekran görüntüsü yüklendi!", (copied ? "Link kopyalandı: " : "Link: ") + link);
  } catch (const std::exception& e) {
    show_notification("❌ Hata", std::string("Ekran görüntüsü alınamadı: ") + e.what());
  }
}

}  // namespace lumastra
