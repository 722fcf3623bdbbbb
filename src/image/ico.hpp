#pragma once

#include <filesystem>
#include <vector>

namespace lumastra::image {

// Saves the image at source as an ICO holding one PNG-encoded entry per size, each resized to
// exactly size x size (Lanczos3). The ICO replaces any earlier file only once it is complete;
// when the source cannot be read or the file written (std::runtime_error) nothing is written.
// A size outside 1 to 256 is std::invalid_argument.
void save_ico(const std::filesystem::path& source, const std::filesystem::path& ico,
              const std::vector<int>& sizes = {16, 32, 48, 64});

}  // namespace lumastra::image
