#pragma once

#include <filesystem>

namespace lumastra {

// Has every window draw its emoji from the pictures in `folder` (platform::emoji_picture_folder),
// each made as large as the widget's font asks; nothing changes when `folder` is empty. A
// picture that cannot be read leaves its emoji to the font.
void draw_emoji_from(const std::filesystem::path& folder);

}  // namespace lumastra
