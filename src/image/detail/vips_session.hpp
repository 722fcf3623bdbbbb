#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vips/vips8>

#include "image/rgba.hpp"

namespace lumastra::image::detail {

// Starts libvips on first use and holds the lock under which every libvips call runs: libvips
// keeps one error buffer for the whole process, so calls are serialised to let each failure
// report its own text.
std::unique_lock<std::mutex> lock_vips();

// libvips' error text, taken out of its buffer, on one line.
std::string take_vips_error(const vips::VError& error);

// Runs fn under the lock; a libvips failure leaves as std::runtime_error.
template <class Fn>
auto with_vips(Fn&& fn) -> decltype(fn()) {
  const auto lock = lock_vips();
  try {
    return fn();
  } catch (const vips::VError& error) {
    throw std::runtime_error(take_vips_error(error));
  }
}

struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};
using Blob = std::unique_ptr<VipsBlob, BlobUnref>;

// Renders any decoded image into 8-bit sRGB with alpha.
Rgba to_rgba(vips::VImage image);

// Views the pixels as a libvips image without copying them: they must outlive the result.
vips::VImage view_rgba(const Rgba& image);

}  // namespace lumastra::image::detail
