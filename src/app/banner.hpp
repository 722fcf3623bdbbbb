#pragma once

#include <filesystem>

#include "config/config.hpp"

namespace lumastra {

// The start banner with the auto-start setting found in the settings file. Nothing of that
// file is kept: the configuration proper is loaded later.
void print_banner(const std::filesystem::path& settings_file = settings_file_name);

}  // namespace lumastra
