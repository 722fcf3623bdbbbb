/*
 * Starts and stops the tray icon and routes its menu entries and clicks to the main window.
 * safe_create_tray_icon runs _create_tray_icon_worker on its own thread and waits for it for at
 * most context_.delays.tray_wait. The worker builds the picture and the menu, stores the icon in
 * context_.tray_icon and then sets tray_shown. A shared future records whether the worker has
 * finished, and stop_tray_icon uses it to decide between joining and detaching. Every action goes
 * through hand_over, which passes it to hand_over_from_tray with a log prefix for that action.
 */
#include "tray/tray_flows.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/tray_hand_over.hpp"
#include "image/open.hpp"
#include "log/log.hpp"
#include "tk/interp.hpp"

namespace lumastra {

using namespace std::chrono_literals;
using namespace tk::literals;

TrayFlows::TrayFlows(AppContext& context, TrayCommands commands)
    : context_(context), commands_(std::move(commands)) {}

TrayFlows::~TrayFlows() {
  // The join comes first, so any icon the worker is still storing is in tray_icon before it is
  // loaded and stopped.
  if (worker_.joinable()) worker_.join();
  if (const auto icon = context_.tray_icon.load()) icon->stop();
}

void TrayFlows::stop_tray_icon() {
  // The worker thread never joins itself. A finished worker is joined; a running one is detached
  // so that stopping does not wait. Then whatever icon has been stored is stopped.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
    if (worker_ended_.wait_for(0s) == std::future_status::ready) {
      worker_.join();
    } else {
      worker_.detach();
    }
  }
  if (const auto icon = context_.tray_icon.load()) icon->stop();
}

// The main window comes up after at most a second, however long the tray takes.
void TrayFlows::safe_create_tray_icon() {
  try {
    facility_ = context_.facilities.tray;
    // The promise is held through a shared_ptr so that it stays alive inside the thread after this
    // method returns. The shared future can be polled with wait_for(0s) as often as needed.
    auto ended = std::make_shared<std::promise<void>>();
    worker_ended_ = ended->get_future().share();
    worker_ = std::thread([this, ended] {
      _create_tray_icon_worker();
      ended->set_value();
    });
    // Returns after tray_wait even if the worker is still running; the thread carries on by
    // itself.
    worker_ended_.wait_for(context_.delays.tray_wait);
  } catch (const std::exception& e) {
    log_line(std::string("Tray icon thread başlatılamadı: ") + e.what());
  }
}

void TrayFlows::_create_tray_icon_worker() {
  try {
    // Thrown into the catch below, so a platform without a tray gets a log line and no icon.
    if (!facility_) throw std::runtime_error("this platform has no tray facility");
    image::Rgba image = create_default_icon();
    std::vector<platform::TrayMenuItem> menu{
        {"🖼️ Ana Pencereyi Göster", [this] { safe_show_main_window(); }},
        {"📷 Ekran Görüntüsü Al", commands_.safe_take_screenshot},
        {"📤 Tek Resim Yükle", [this] { safe_browse_and_upload(); }},
        {"📁 Toplu Yükleme", [this] { safe_bulk_upload(); }},
        {"📋 Son Yüklemeler", [this] { safe_show_recent_uploads(); }},
        {"⚙️ Ayarlar", [this] { safe_show_settings(); }},
        {"❌ Çıkış", commands_.safe_quit_app},
    };
    // The icon is stored before its handlers are set and it is run. This lets stop_tray_icon find
    // it from that point on. tray_shown becomes true only after run_detached has returned.
    auto icon = facility_->create_icon({"korvelle_uploader", std::move(image), "Korvelle Uploader", std::move(menu)});
    context_.tray_icon.store(icon);
    icon->set_click_handlers([this] { safe_show_main_window(); }, [this] { safe_show_main_window(); });
    icon->run_detached();
    context_.tray_shown.store(true);
  } catch (const std::exception& e) {
    log_line(std::string("Tray icon oluşturulamadı: ") + e.what());
    log_report(e, "tray icon");
  }
}

// 16 pixels at 96 DPI, and the size the notification area asks for at the desktop's scale
// (20, 24, 32 at 125, 150, 200 %), so that no one stretches the picture.
image::Rgba TrayFlows::create_default_icon() {
  // 16 at 100 %, and 24 at 150 %.
  const int size = tk::scaled(16_px);
  try {
    if (std::filesystem::exists("icon.ico")) {
      image::Rgba icon = image::resize_exact("icon.ico", size, size);
      log_line("✅ Tray icon'u icon.ico dosyasından yüklendi");
      return icon;
    }
    log_line("⚠️ icon.ico bulunamadı, varsayılan icon kullanılıyor");
    constexpr image::Color blue{0, 120, 212, 255};
    image::Rgba icon = image::blank(size, size, blue);
    const int white = tk::scaled(2_px);
    const int inner = tk::scaled(4_px);
    // At 100 % the arguments are 2..13 for the white square and 4..11 for the blue one drawn over
    // it, which leaves a white ring on blue.
    image::fill_rect(icon, white, white, size - 1 - white, size - 1 - white, {255, 255, 255, 255});
    image::fill_rect(icon, inner, inner, size - 1 - inner, size - 1 - inner, blue);
    return icon;
  } catch (const std::exception& e) {
    log_line(std::string("Icon creation error: ") + e.what());
    // Any failure, in reading icon.ico or in drawing, gives a plain red square of the same size.
    return image::blank(size, size, {255, 0, 0, 255});
  }
}

void TrayFlows::safe_show_main_window() { hand_over(commands_.show_main_window, "Show window error: "); }

void TrayFlows::safe_browse_and_upload() {
  hand_over([this] { show_and_browse(); }, "Browse and upload error: ");
}

void TrayFlows::safe_bulk_upload() { hand_over(commands_.bulk_upload, "Bulk upload error: "); }

void TrayFlows::safe_show_recent_uploads() {
  hand_over([this] { show_recent_uploads(); }, "Show recent uploads error: ");
}

void TrayFlows::safe_show_settings() { hand_over(commands_.show_settings, "Show settings error: "); }

void TrayFlows::show_and_browse() {
  // The window is shown before the browse dialog opens; each command is skipped when it is not
  // set.
  if (commands_.show_main_window) commands_.show_main_window();
  if (commands_.browse_and_upload) commands_.browse_and_upload();
}

void TrayFlows::show_recent_uploads() {
  if (commands_.show_main_window) commands_.show_main_window();
  if (commands_.open_recent_uploads) commands_.open_recent_uploads();
}

void TrayFlows::hand_over(const std::function<void()>& target, const char* failure_prefix) {
  hand_over_from_tray(context_, target, "Ana pencere bulunamadı", failure_prefix);
}

}  // namespace lumastra
