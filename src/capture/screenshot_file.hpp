#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "upload/naming.hpp"

namespace lumastra {

// Saves `png` as "screenshot_{stamp}.png" in `folder`, or "_2", "_3"... before ".png" when a
// capture of the same second already holds that name: a failed capture's only copy, or a file
// still being uploaded, is never overwritten. The file appears only whole and is readable by
// the user alone (captures show private text); a failed write leaves nothing behind.
std::filesystem::path save_screenshot_file(const std::filesystem::path& folder, const LocalTime& time,
                                           const std::vector<std::uint8_t>& png);

}  // namespace lumastra
