#pragma once

#include <filesystem>

#include "config/config.hpp"

namespace lumastra {

// Puts the user's saved choices over the loaded configuration: the settings file's
// "auto_copy_link" and "auto_startup", where it holds them, replace the record's. Nothing else
// is taken from it. A file that is missing, unreadable or not an object, or a record that is
// not an object, leaves the record as it is.
void merge_saved_settings(Config& record, const std::filesystem::path& settings_file = settings_file_name);

}  // namespace lumastra
