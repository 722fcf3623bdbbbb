#pragma once

#include <filesystem>

#include "upload/naming.hpp"

namespace lumastra {

// Claims "screenshot_{stamp}.png" in `folder`, or "_2", "_3"... before ".png" when a capture of
// the same second already holds that name: a failed capture's only copy, or a file still
// being uploaded, is never overwritten. The claimed file exists, empty, when this returns.
std::filesystem::path claim_screenshot_file(const std::filesystem::path& folder, const LocalTime& time);

}  // namespace lumastra
