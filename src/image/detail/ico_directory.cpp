/*
 * Builds an ICO file from PNG images, and finds in an ICO's bytes the entry to open. The writer
 * lays out a six-byte header, one sixteen-byte entry per image, then the PNG data. The reader
 * checks that header and picks the widest entry by its stored width.
 */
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
  // The first image starts right after the directory. With two entries it starts at 6 + 2 × 16 =
  // 38, and the second at 38 plus the first image's size.
  std::size_t offset = kDirectorySize + kEntrySize * entries.size();
  for (const IcoEntry& entry : entries) {
    if (entry.size < 1 || entry.size > 256) {
      throw std::invalid_argument("an ICO entry is 1 to 256 pixels wide, not " +
                                  std::to_string(entry.size));
    }
    // Keeping the low byte writes 256 as 0; every other allowed size fits as it is.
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

// An entry: width, height, colours, reserved, planes, bits per pixel, then the data's size (at
// 8) and offset (at 12), little-endian.
std::optional<IcoEntryPlace> widest_ico_entry(std::string_view bytes) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  const auto little_endian = [&](std::size_t at, int count) {
    std::size_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | byte(at + static_cast<std::size_t>(i));
    return value;
  };
  // The reserved field must be 0 and the type 1. Shorter input or any other type returns nothing.
  if (bytes.size() < kDirectorySize || little_endian(0, 2) != 0 || little_endian(2, 2) != 1) return std::nullopt;
  const std::size_t count = little_endian(4, 2);
  if (count == 0 || bytes.size() < kDirectorySize + kEntrySize * count) return std::nullopt;
  std::size_t widest = 0;
  // The strictly greater test keeps the earliest of equal widths. For example, stored widths 48, 0
  // and 32 pick index 1, since 0 reads as 256.
  for (std::size_t index = 1; index < count; ++index) {
    if (stored_to_size(byte(kDirectorySize + kEntrySize * index)) > stored_to_size(byte(kDirectorySize + kEntrySize * widest)))
      widest = index;
  }
  const std::size_t entry = kDirectorySize + kEntrySize * widest;
  // The offset and size are returned without being checked against the length of the bytes.
  return IcoEntryPlace{static_cast<int>(widest), little_endian(entry + 12, 4), little_endian(entry + 8, 4)};
}

}  // namespace lumastra::image::detail
