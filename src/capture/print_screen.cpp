#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "base/utf8_path.hpp"
#include "capture/capture_flows.hpp"
#include "config/truthiness.hpp"
#include "image/png.hpp"
#include "log/log.hpp"
#include "upload/failure_causes.hpp"
#include "upload/http_upload.hpp"
#include "upload/naming.hpp"

namespace lumastra {

// Registering again changes nothing: the key already reaches the handler.
void CaptureFlows::setup_print_screen_listener() {
  if (listening_) return;
  try {
    if (!context_.facilities.hotkey) throw std::runtime_error("no global hotkey facility");
    context_.facilities.hotkey->listen_print_screen([this] { safe_auto_screenshot(); });
    listening_ = true;
    log_line("Print Screen tuş dinleyicisi aktif");
    notify_snipping_tool_once();
  } catch (const std::exception& e) {
    log_line(std::string("Print Screen dinleyicisi kurulamadı: ") + e.what());
  }
}

// Hotkey thread: the main window's state comes from what the UI thread last saw of it.
void CaptureFlows::safe_auto_screenshot() {
  if (context_.main_window.viewable) auto_screenshot();
}

// The screen is captured and encoded on a thread of its own while this one opens the
// connection to the host: over a home uplink the hand-shakes cost as much as the encoding.
CaptureFlows::Capture CaptureFlows::capture_and_upload(const Config& config, const std::filesystem::path& file,
                                                      const http::ProgressReport& on_progress) {
  if (!context_.facilities.screen_capture) throw std::runtime_error("no screen capture facility");
  Capture capture{{}, file, {}};
  std::promise<void> written;
  const std::shared_future<void> file_written = written.get_future().share();
  // The picture is taken and saved while the upload opens its connection to the host.
  std::jthread encoder([&] {
    try {
      capture.screenshot = context_.facilities.screen_capture->capture();
      ScreenshotFiles::write(capture.file, image::encode_screenshot_png(capture.screenshot));
      written.set_value();
    } catch (...) {
      written.set_exception(std::current_exception());
    }
  });
  capture.outcome = http_upload_file(config, capture.file, platform::utf8_of(capture.file.filename()), file_written,
                                     context_.upload_options, on_progress);
  return capture;
}

void CaptureFlows::auto_screenshot() {
  if (!context_.main_window.alive) {
    log_line("Ana pencere bulunamadı, ekran görüntüsü alınmıyor");
    return;
  }
  log_line("Print Screen tuşuna basıldı - Ekran görüntüsü alınıyor...");
  try {
    const Config config = context_.config.snapshot();
    Capture capture = capture_and_upload(config, screenshot_files_.reserve(context_.upload_dir, local_now()));
    if (!capture.outcome.success) {
      context_.ui.queue([this, text = with_cause("Ekran görüntüsü sunucuya yüklenemedi!", capture.outcome.cause)] {
        feedback_.show_error_box(text);
      });
      return;
    }
    const std::string link =
        make_link(config.at("server_url").get<std::string>(), "/uploads/", capture.outcome.server_filename);
    if (json_truthy(config.at("auto_copy_link"))) feedback_.copy_quietly(link);
    auto shared = std::make_shared<image::Rgba>(std::move(capture.screenshot));
    context_.ui.queue([this, shared, link, name = capture.outcome.server_filename] {
      show_screenshot_result(std::move(*shared), link, name);
    });
    std::error_code ignored;
    std::filesystem::remove(capture.file, ignored);
    // The screenshot is gone once uploaded: the history keeps no picture of it.
    context_.upload_history.record({link, capture.outcome.server_filename, platform::utf8_of(capture.file.filename()), {},
                                    UploadFlow::print_screen, {}});
  } catch (const std::exception& e) {
    log_line(std::string("Otomatik ekran görüntüsü hatası: ") + e.what());
    context_.ui.queue([this, text = std::string("Ekran görüntüsü alınamadı: ") + e.what()] {
      feedback_.show_error_box(text);
    });
  }
}

void CaptureFlows::show_screenshot_result(image::Rgba screenshot, const std::string& link,
                                          const std::string& filename) {
  results_.show_screenshot_result(std::move(screenshot), link, filename);
}

}  // namespace lumastra
