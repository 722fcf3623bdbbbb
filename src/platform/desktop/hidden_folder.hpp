#pragma once

#include <filesystem>

namespace lumastra::platform {

// Asks the system to keep `folder` out of the file manager's view. Returns once that is done
// or refused; throws std::runtime_error when the system's way of hiding cannot be used at all.
void hide_folder(const std::filesystem::path& folder);

}  // namespace lumastra::platform
