// The configuration delivered beside the program and the user's saved settings, as files of
// any bytes: loading never fails, and whatever loads can be written back and read again.
#include <cstdint>
#include <cstdlib>

#include "config/config.hpp"
#include "scratch_file.hpp"
#include "settings/saved_settings.hpp"

using lumastra::Config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lumastra::fuzz::ScratchFile file("korvelle_config.json");
  const auto& path = file.write(data, size);

  Config record = lumastra::load_config(path);
  lumastra::merge_saved_settings(record, path);
  if (record.is_object()) {
    lumastra::read_flag(record, "auto_copy_link", true);
    lumastra::read_flag(record, "auto_startup", false);
  }
  // The settings dialog writes the whole record back; the next start must read the same.
  if (Config::parse(lumastra::settings_text(record)) != record) std::abort();
  return 0;
}
