#include "platform/capture/linux/x11_screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/capture/linux/x11_shm_image.hpp"
#include "platform/capture/linux/x_image_rgba.hpp"
#include "platform/linux/x11_connection.hpp"

namespace lumastra::platform {
namespace {

XWindowAttributes attributes_of(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    throw std::runtime_error("cannot read the size of the screen");
  }
  return attributes;
}

struct DestroyImage {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// The server writes the screen into a segment a strip at a time: every page of a fresh segment
// costs the server a fault, and a segment of the whole screen took it 30 ms where a strip's,
// reused, takes one. Nothing when the server cannot share memory with us.
std::optional<image::Rgba> read_shared(Display* display, Window root, const XWindowAttributes& screen) {
  constexpr int kStripRows = 64;
  const std::unique_ptr<X11ShmImage> shm = X11ShmImage::create(
      display, screen.visual, static_cast<unsigned int>(screen.depth), screen.width, std::min(kStripRows, screen.height));
  if (!shm) return std::nullopt;
  image::Rgba pixels{screen.width, screen.height,
                     std::vector<std::uint8_t>(static_cast<std::size_t>(screen.width) *
                                               static_cast<std::size_t>(screen.height) * 4)};
  for (int top = 0; top < screen.height; top += kStripRows) {
    if (!shm->read(root, top, std::min(kStripRows, screen.height - top))) return std::nullopt;
    to_rgba_rows(shm->image(), pixels, top);
  }
  return pixels;
}

image::Rgba read_plain(Display* display, Window root, const XWindowAttributes& screen) {
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned int>(screen.width),
                            static_cast<unsigned int>(screen.height), AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("the X server refused to hand out the screen");
  const std::unique_ptr<XImage, DestroyImage> owned(image);
  return to_rgba(*image);
}

}  // namespace

X11ScreenCapture::X11ScreenCapture(std::string display_name, X11CaptureMethod method)
    : display_name_(std::move(display_name)), method_(method) {}

X11ScreenCapture::~X11ScreenCapture() = default;

image::Rgba X11ScreenCapture::capture() {
  sync::Lock lock(mutex_);
  if (!connection_) connection_ = std::make_unique<X11Connection>(display_name_);
  Display* display = connection_->get();
  const Window root = DefaultRootWindow(display);
  const XWindowAttributes screen = attributes_of(display, root);
  if (method_ == X11CaptureMethod::shared_memory) {
    // The segment is given back after each capture: the minutes between a user's screenshots
    // would hold it for nothing.
    if (std::optional<image::Rgba> pixels = read_shared(display, root, screen)) return std::move(*pixels);
    method_ = X11CaptureMethod::get_image;
  }
  return read_plain(display, root, screen);
}

X11CaptureMethod X11ScreenCapture::method() const {
  sync::Lock lock(mutex_);
  return method_;
}

}  // namespace lumastra::platform
