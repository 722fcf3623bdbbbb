#include <chrono>
#include <thread>

#include "base/utf8_path.hpp"
#include "capture/capture_flows.hpp"
#include "context/tray_hand_over.hpp"
#include "upload/naming.hpp"

namespace lumastra {

void CaptureFlows::safe_take_screenshot() {
  hand_over_from_tray(context_, [this] { take_screenshot(); }, "Ana pencere bulunamadı, screenshot alınamadı",
                      "Screenshot error: ");
}

// The icon is off every tray while the screen is read, and back before the notification,
// which on Windows is the icon's own balloon.
void CaptureFlows::take_screenshot() {
  const auto icon = context_.tray_icon.load();
  const auto show_icon = [&icon] {
    if (icon) icon->set_visible(true);
  };
  try {
    if (icon) icon->set_visible(false);
    // The tray menu that started this has to leave the screen before it is read.
    std::this_thread::sleep_for(context_.delays.tray_capture_pause);
    const Config config = context_.config.snapshot();
    const Capture capture = capture_and_upload(config);
    show_icon();
    if (capture.outcome.success) {
      const std::string link = make_link(config.at("server_url").get<std::string>(),
                                         config.at("upload_path").get<std::string>(), capture.outcome.server_filename);
      const bool copied = context_.facilities.clipboard && context_.facilities.clipboard->set_text(link);
      context_.upload_history.record({link, capture.outcome.server_filename,
                                      platform::utf8_of(capture.file.filename()), {}, UploadFlow::tray_capture, capture.file});
      feedback_.show_notification("✅ Ekran görüntüsü yüklendi!", (copied ? "Link kopyalandı: " : "Link: ") + link);
    } else {
      feedback_.show_notification("❌ Hata", "Ekran görüntüsü sunucuya yüklenemedi!");
    }
  } catch (const std::exception& e) {
    show_icon();
    feedback_.show_notification("❌ Hata", std::string("Ekran görüntüsü alınamadı: ") + e.what());
  }
}

}  // namespace lumastra
