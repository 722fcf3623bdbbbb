#include "image/detail/ico_directory.hpp"

#include <stdexcept>
#include <string>

namespace lumastra::image::detail {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

void put16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::size_t value) {
  put16(out, value & 0xffff);
  put16(out, (value >> 16) & 0xffff);
}

// A size of 256 is written as 0, the format's way of saying 256.
int stored_to_size(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

}  // namespace

std::vector<std::uint8_t> ico_container(const std::vector<IcoEntry>& entries) {
  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, entries.size());
  std::size_t offset = kDirectorySize + kEntrySize * entries.size();
  for (const IcoEntry& entry : entries) {
    if (entry.size < 1 || entry.size > 256) {
      throw std::invalid_argument("an ICO entry is 1 to 256 pixels wide, not " +
                                  std::to_string(entry.size));
    }
    const auto stored = static_cast<std::uint8_t>(entry.size & 0xff);
    out.push_back(stored);  // width
    out.push_back(stored);  // height
    out.push_back(0);       // palette colours: none
    out.push_back(0);       // reserved
    put16(out, 1);          // colour planes
    put16(out, 32);         // bits per pixel
    put32(out, entry.png.size());
    put32(out, offset);
    offset += entry.png.size();
  }
  for (const IcoEntry& entry : entries) out.insert(out.end(), entry.png.begin(), entry.png.end());
  return out;
}

std::optional<int> largest_ico_entry(std::string_view bytes) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  if (bytes.size() < kDirectorySize) return std::nullopt;
  const int count = byte(4) | byte(5) << 8;
  if (byte(0) != 0 || byte(1) != 0 || byte(2) != 1 || byte(3) != 0 || count < 2) {
    return std::nullopt;
  }
  if (bytes.size() < kDirectorySize + kEntrySize * static_cast<std::size_t>(count)) return std::nullopt;
  std::optional<int> largest;
  int largest_area = 0;
  for (int index = 0; index < count; ++index) {
    const std::size_t at = kDirectorySize + kEntrySize * static_cast<std::size_t>(index);
    const int area = stored_to_size(byte(at)) * stored_to_size(byte(at + 1));
    if (area > largest_area) {
      largest = index;
      largest_area = area;
    }
  }
  return largest;
}

}  // namespace lumastra::image::detail
