/*
 * Writes the start banner between two rules of 50 '=' characters and, in between, reports whether
 * the settings file saved auto-start. The file is only read for that one flag, and a missing or
 * unreadable file is logged rather than stopping the banner.
 */
#include "app/banner.hpp"

#include <string>
#include <system_error>

#include "config/json_file.hpp"
#include "log/log.hpp"

namespace lumastra {
namespace {

void report_saved_auto_start(const std::filesystem::path& settings_file) {
  std::error_code ignored;
  // A failed existence check counts as a missing file, because the error code is discarded.
  if (!std::filesystem::exists(settings_file, ignored)) {
    log_line("ℹ️ Yapılandırma dosyası bulunamadı - Normal modda başlatılıyor");
    return;
  }
  bool auto_start = false;
  try {
    // A missing auto_startup key reads as false.
    auto_start = read_flag(read_json_file(settings_file), "auto_startup", false);
  } catch (const std::exception& e) {
    log_line(std::string("⚠️ Yapılandırma okunamadı: ") + e.what());
    return;
  }
  if (auto_start) {
    log_line("✅ Otomatik başlatma aktif");
    log_line("ℹ️ Windows açılışında tray modunda, manuel açılışta pencere modunda başlatılacak");
  } else {
    log_line("ℹ️ Normal modda başlatılıyor");
  }
}

}  // namespace

void print_banner(const std::filesystem::path& settings_file) {
  const std::string rule(50, '=');
  log_line("🚀 Lumastra başlatılıyor...");
  log_line(rule);
  report_saved_auto_start(settings_file);
  log_line(rule);
}

}  // namespace lumastra
