#pragma once

#include <filesystem>

namespace lumastra::platform {

// Copies a file's content, permission bits and access and modification times over
// `destination`, replacing a file of that name. Throws std::filesystem::filesystem_error.
void copy_with_times(const std::filesystem::path& source, const std::filesystem::path& destination);

// The size of whatever `path` names (a folder too), as the file system reports it. Throws
// std::filesystem::filesystem_error when it cannot be asked.
std::uintmax_t size_on_disk(const std::filesystem::path& path);

}  // namespace lumastra::platform
