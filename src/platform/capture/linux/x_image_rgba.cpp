/*
 * Converts a true-colour X image to RGBA. to_rgba_rows reads each channel's shift and width from
 * the image's masks, then takes one of three paths: word shifts for 32-bit byte-aligned pixels
 * when both the image and the host are little-endian, a byte copy for byte-aligned pixels in other
 * orders, and XGetPixel with scaling for anything else. to_rgba allocates a whole picture and
 * fills it from row 0.
 */
#include "platform/capture/linux/x_image_rgba.hpp"

#include <X11/Xutil.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace lumastra::platform {
namespace {

struct Channel {
  int shift;
  int bits;
};

// The shift is the count of zero bits below the mask and the width is its count of set bits: the
// mask 0x00ff0000 gives shift 16 with 8 bits.
Channel channel_of(unsigned long mask) {
  return {std::countr_zero(mask), std::popcount(mask)};
}

bool byte_aligned(Channel channel) { return channel.bits == 8 && channel.shift % 8 == 0; }

// Wider channels keep their top 8 bits, and narrower ones are stretched to 0..255 with rounding: a
// 5-bit value of 31 gives (31*255+15)/31 = 255, and 16 gives 4095/31 = 132.
std::uint8_t scaled(unsigned long pixel, Channel channel) {
  const unsigned long largest = (1ul << channel.bits) - 1;
  const unsigned long value = (pixel >> channel.shift) & largest;
  return static_cast<std::uint8_t>(channel.bits >= 8 ? value >> (channel.bits - 8)
                                                     : (value * 255 + largest / 2) / largest);
}

// The position of a byte-aligned channel within a 32-bit pixel as it lies in memory.
int byte_index(Channel channel, int byte_order) {
  // With LSBFirst the low byte comes first, so shift 16 is byte 2; with MSBFirst it is byte 3 - 2
  // = 1.
  const int from_low = channel.shift / 8;
  return byte_order == LSBFirst ? from_low : 3 - from_low;
}

// The usual screen (32 bits per pixel, 8 bits per channel): bytes are moved, not decoded.
void copy_bytes(const XImage& image, const Channel (&channels)[3], std::uint8_t* to) {
  const int index[3] = {byte_index(channels[0], image.byte_order),
                        byte_index(channels[1], image.byte_order),
                        byte_index(channels[2], image.byte_order)};
  for (int y = 0; y < image.height; ++y) {
    // Source rows start bytes_per_line apart and may be padded, while the output rows are packed
    // at width*4 bytes.
    const auto* from = reinterpret_cast<const std::uint8_t*>(image.data) +
                       static_cast<std::ptrdiff_t>(y) * image.bytes_per_line;
    for (int x = 0; x < image.width; ++x, from += 4, to += 4) {
      to[0] = from[index[0]];
      to[1] = from[index[1]];
      to[2] = from[index[2]];
      to[3] = 255;
    }
  }
}

// The usual screen in this machine's byte order: each pixel is read as a word and its channels
// shifted into place, which the compiler does for many pixels at once.
void shift_words(const XImage& image, const Channel (&channels)[3], std::uint8_t* to) {
  const int red = channels[0].shift;
  const int green = channels[1].shift;
  const int blue = channels[2].shift;
  for (int y = 0; y < image.height; ++y) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(image.data) +
                       static_cast<std::ptrdiff_t>(y) * image.bytes_per_line;
    for (int x = 0; x < image.width; ++x, from += 4, to += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, from, 4);
      // Red lands in the low byte and alpha in the high one, so on a little-endian host the stored
      // bytes read R, G, B, 255.
      const std::uint32_t rgba = (pixel >> red & 0xff) | (pixel >> green & 0xff) << 8 | (pixel >> blue & 0xff) << 16 |
                                 0xff000000u;
      std::memcpy(to, &rgba, 4);
    }
  }
}

// XGetPixel copes with any depth, padding and byte order, at one call per pixel.
void decode_pixels(XImage& image, const Channel (&channels)[3], std::uint8_t* to) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x, to += 4) {
      const unsigned long pixel = XGetPixel(&image, x, y);
      to[0] = scaled(pixel, channels[0]);
      to[1] = scaled(pixel, channels[1]);
      to[2] = scaled(pixel, channels[2]);
      to[3] = 255;
    }
  }
}

}  // namespace

void to_rgba_rows(XImage& image, image::Rgba& out, int top) {
  if (image.red_mask == 0 || image.green_mask == 0 || image.blue_mask == 0) {
    throw std::runtime_error("the screen does not use a true-colour visual");
  }
  // The strip must be exactly as wide as the picture and must end at or before its last row.
  if (image.width != out.width || top < 0 || image.height > out.height - top) {
    throw std::invalid_argument("the rows do not fit the picture");
  }
  const Channel channels[3] = {channel_of(image.red_mask), channel_of(image.green_mask),
                               channel_of(image.blue_mask)};
  std::uint8_t* to = out.pixels.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(out.width) * 4;
  const bool bytes_only = image.bits_per_pixel == 32 && byte_aligned(channels[0]) &&
                          byte_aligned(channels[1]) && byte_aligned(channels[2]);
  // shift_words reads words in host order, so the image's byte order must match a little-endian
  // host.
  if (bytes_only && std::endian::native == std::endian::little && image.byte_order == LSBFirst) {
    shift_words(image, channels, to);
  } else if (bytes_only) {
    copy_bytes(image, channels, to);
  } else {
    decode_pixels(image, channels, to);
  }
}

image::Rgba to_rgba(XImage& image) {
  image::Rgba out{image.width, image.height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) *
                                            static_cast<std::size_t>(image.height) * 4)};
  to_rgba_rows(image, out, 0);
  return out;
}

}  // namespace lumastra::platform
