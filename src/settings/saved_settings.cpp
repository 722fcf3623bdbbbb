/*
 * Reads the settings file as JSON and copies two keys into the record one at a time, each only
 * where the file holds it.
 */
#include "settings/saved_settings.hpp"

#include <system_error>

#include "config/json_file.hpp"

namespace lumastra {

void merge_saved_settings(Config& record, const std::filesystem::path& settings_file) {
  std::error_code ignored;
  // The error_code overload of exists does not throw, so a path that cannot be checked counts as
  // no file.
  if (!record.is_object() || !std::filesystem::exists(settings_file, ignored)) return;
  Config saved;
  try {
    saved = read_json_file(settings_file);
  } catch (const std::exception&) {
    // The start banner has reported it.
    return;
  }
  if (!saved.is_object()) return;
  for (const char* key : {"auto_copy_link", "auto_startup"}) {
    const auto found = saved.find(key);
    if (found != saved.end()) record[key] = *found;
  }
}

}  // namespace lumastra
