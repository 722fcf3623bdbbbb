#include <future>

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
// which on Windows is the icon's own balloon. The windows go on answering throughout: the
// pause is a timer, and the capture and its upload run on a thread of their own.
void CaptureFlows::take_screenshot() {
  const auto icon = context_.tray_icon.load();
  try {
    if (icon) icon->set_visible(false);
    // The tray menu that started this has to leave the screen before it is read.
    context_.ui.after(context_.delays.tray_capture_pause,
                      [this, icon, waiting = context_.upload_runs.hold()] { capture_for_tray(icon); });
  } catch (const std::exception& e) {
    if (icon) icon->set_visible(true);
    feedback_.show_notification("❌ Hata", std::string("Ekran görüntüsü alınamadı: ") + e.what());
  }
}

void CaptureFlows::capture_for_tray(const std::shared_ptr<platform::TrayIcon>& icon) {
  const auto show_icon = [icon] {
    if (icon) icon->set_visible(true);
  };
  try {
    const Config config = context_.config.snapshot();
    const std::filesystem::path file = screenshot_files_.reserve(context_.upload_dir, local_now());
    const int shown = progress_.begin(platform::utf8_of(file.filename()));
    context_.upload_runs.run<Capture>(
        [this, config, file, report = progress_.report_to(shown)] { return capture_and_upload(config, file, report); },
        [this, config, show_icon, shown](std::future<Capture>& result) {
          progress_.end(shown);
          try {
            const Capture capture = result.get();
            show_icon();
            finish_tray_capture(config, capture);
          } catch (const std::exception& e) {
            show_icon();
            feedback_.show_notification("❌ Hata", std::string("Ekran görüntüsü alınamadı: ") + e.what());
          }
        });
  } catch (const std::exception& e) {
    show_icon();
    feedback_.show_notification("❌ Hata", std::string("Ekran görüntüsü alınamadı: ") + e.what());
  }
}

void CaptureFlows::finish_tray_capture(const Config& config, const Capture& capture) {
  if (!capture.outcome.success) {
    feedback_.show_notification("❌ Hata", "Ekran görüntüsü sunucuya yüklenemedi!");
    return;
  }
  const std::string link = make_link(config.at("server_url").get<std::string>(),
                                     config.at("upload_path").get<std::string>(), capture.outcome.server_filename);
  const bool copied = context_.facilities.clipboard && context_.facilities.clipboard->set_text(link);
  context_.upload_history.record({link, capture.outcome.server_filename, platform::utf8_of(capture.file.filename()), {},
                                  UploadFlow::tray_capture, capture.file});
  feedback_.show_notification("✅ Ekran görüntüsü yüklendi!", (copied ? "Link kopyalandı: " : "Link: ") + link);
}

}  // namespace lumastra
