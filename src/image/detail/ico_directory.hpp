#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumastra::image::detail {

struct IcoEntry {
  int size = 0;  // width and height, 1 to 256
  std::vector<std::uint8_t> png;
};

// The ICO file: ICONDIR, one ICONDIRENTRY per entry, then the PNG data in the same order.
std::vector<std::uint8_t> ico_container(const std::vector<IcoEntry>& entries);

// The index of the largest image when the file's bytes are an ICO with more than one entry.
std::optional<int> largest_ico_entry(std::string_view bytes);

}  // namespace lumastra::image::detail
