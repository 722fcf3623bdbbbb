#include "uniform_gif.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr int kMinCodeSize = 2;
constexpr unsigned kClear = 1u << kMinCodeSize;
constexpr unsigned kEnd = kClear + 1;
constexpr unsigned kFirstFree = kClear + 2;
constexpr unsigned kTableSize = 4096;

void put_short(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Codes packed from the least significant bit, as GIF packs them.
class CodeWriter {
 public:
  void put(unsigned code, int width) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::string finish() {
    if (count_ > 0) bytes_.push_back(static_cast<char>(bits_ & 0xFF));
    return bytes_;
  }

 private:
  std::uint64_t bits_ = 0;
  int count_ = 0;
  std::string bytes_;
};

// On a run of one colour the encoder's table holds runs of every length up to the longest it
// has sent, and each code sent adds the run one longer. The decoder adds its entry one code
// later, so a code is as wide as the decoder's table at that point needs.
std::string lzw_of_one_colour(std::uint64_t pixels) {
  CodeWriter writer;
  writer.put(kClear, kMinCodeSize + 1);
  unsigned entries = 0;  // added since the last clear code
  while (pixels > 0) {
    const int width = static_cast<int>(std::bit_width(kFirstFree + (entries == 0 ? 0 : entries - 1)));
    const std::uint64_t run = std::min<std::uint64_t>(entries + 1, pixels);
    writer.put(run == 1 ? 0 : kFirstFree + static_cast<unsigned>(run) - 2, width);
    pixels -= run;
    if (pixels == 0) {
      writer.put(kEnd, std::min(12, static_cast<int>(std::bit_width(kFirstFree + entries))));
      break;
    }
    if (kFirstFree + ++entries == kTableSize) {
      writer.put(kClear, 12);
      entries = 0;
    }
  }
  return writer.finish();
}

}  // namespace

std::string uniform_gif(int width, int height) {
  std::string out = "GIF89a";
  put_short(out, width);
  put_short(out, height);
  out += std::string("\x80\x00\x00", 3);                        // a global table of two colours
  out += std::string("\x20\x60\xa0\xff\xff\xff", 6);            // index 0 fills the picture
  out += '\x2c';
  put_short(out, 0);
  put_short(out, 0);
  put_short(out, width);
  put_short(out, height);
  out += '\x00';
  out += static_cast<char>(kMinCodeSize);
  const std::string data = lzw_of_one_colour(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, data.size() - at);
    out += static_cast<char>(length);
    out += data.substr(at, length);
  }
  out += '\x00';
  out += '\x3b';
  return out;
}
