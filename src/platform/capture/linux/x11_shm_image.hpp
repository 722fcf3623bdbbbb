#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

namespace lumastra::platform {

// An image in a shared memory segment that the X server writes into directly (MIT-SHM):
// a 1080p screen in a few milliseconds, where a plain GetImage request takes a hundred.
// It is kept between reads; the segment is marked for removal at once, so that it goes
// with the last of us and the server even if we end abruptly.
class X11ShmImage {
 public:
  // Nothing when the server offers no MIT-SHM or the segment cannot be made.
  static std::unique_ptr<X11ShmImage> create(Display* display, Visual* visual,
                                             unsigned int depth, int width, int height);
  ~X11ShmImage();
  X11ShmImage(const X11ShmImage&) = delete;
  X11ShmImage& operator=(const X11ShmImage&) = delete;

  // Reads `rows` rows (at most the image's height) of `window`, as wide as the image, from
  // row `top`; the image then holds that many rows. False when the server refused, as it does
  // when it cannot reach our memory (a display on another machine).
  bool read(Window window, int top, int rows);
  XImage& image() { return *image_; }

 private:
  explicit X11ShmImage(Display* display);

  Display* display_;
  XImage* image_ = nullptr;
  int height_ = 0;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

}  // namespace lumastra::platform
