#pragma once

#include <locale.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vips/vips8>

#include "base/rgba.hpp"

namespace lumastra::image::detail {

// The calling thread's locale, replaced for the object's lifetime.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t locale) : previous_(uselocale(locale)) {}
  ~ThreadLocale() { uselocale(previous_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous_;
};

// Every libvips call runs inside one of these, which starts libvips on first use.
// - It holds a lock: libvips keeps one error buffer for the whole process, so calls are
//   serialised to let each failure report its own text.
// - It gives the calling thread the C.UTF-8 locale: libvips reads ICO and BMP through
//   ImageMagick, which cases the names of its readers by the locale. Under Turkish rules
//   "icon" upper-cases to "iCON", so ImageMagick loads its ICO reader but never finds the
//   function that registers it, and every ICO fails for the rest of the process. Whatever
//   libvips and ImageMagick start or look up happens on the calling thread, so the program's
//   own locale stays as the user has it everywhere else.
class VipsLock {
 public:
  VipsLock();
  VipsLock(const VipsLock&) = delete;
  VipsLock& operator=(const VipsLock&) = delete;

 private:
  ThreadLocale locale_;
  std::unique_lock<std::mutex> lock_;
};

// libvips' error text, taken out of its buffer, on one line.
std::string take_vips_error(const vips::VError& error);

// Runs fn under the lock; a libvips failure leaves as std::runtime_error.
template <class Fn>
auto with_vips(Fn&& fn) -> decltype(fn()) {
  const VipsLock lock;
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

}  // namespace lumastra::image::detail
