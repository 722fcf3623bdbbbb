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

// The entry of an ICO that opens as its picture, and where its data lies in the file.
struct IcoEntryPlace {
  int index = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The widest entry (a stored width of 0 is 256), the first of equally wide ones: the one rule
// by which every decoder picks an ICO's picture. Nothing when the bytes are no ICO directory.
std::optional<IcoEntryPlace> widest_ico_entry(std::string_view bytes);

}  // namespace lumastra::image::detail
