#include <filesystem>

#include "capture/capture_flows.hpp"
#include "config/json_file.hpp"
#include "log/log.hpp"
#include "platform/desktop/snipping_tool.hpp"

namespace lumastra {
namespace {

constexpr char kShownKey[] = "snipping_tool_notice_shown";

}  // namespace

// Said once: the settings file remembers it, and the running record too, so that a later save
// of the settings keeps it. The settings file's other keys stay as the user saved them.
void CaptureFlows::notify_snipping_tool_once() {
  try {
    if (!platform::snipping_tool_takes_print_screen()) return;
    const std::filesystem::path file(settings_file_name);
    Config saved = std::filesystem::exists(file) ? read_json_file(file) : Config::object();
    if (!saved.is_object() || read_flag(saved, kShownKey, false)) return;
    feedback_.show_notification("ℹ️ Print Screen tuşu",
                                "Windows bu tuşu Ekran Alıntısı Aracı'na da veriyor. Kapatmak için: Ayarlar > "
                                "Erişilebilirlik > Klavye > \"Ekran alıntısını açmak için Print Screen tuşunu kullan\" "
                                "seçeneğini kapatın.");
    saved[kShownKey] = true;
    write_config(saved);
    context_.config.change([](Config& record) { record[kShownKey] = true; });
  } catch (const std::exception& e) {
    log_line(std::string("Print Screen notice error: ") + e.what());
  }
}

}  // namespace lumastra
