#include "platform/capture/linux/x11_screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <utility>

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

XImage* read_shared(std::unique_ptr<X11ShmImage>& shm, Display* display, Window root,
                    const XWindowAttributes& screen) {
  shm = X11ShmImage::create(display, screen.visual, static_cast<unsigned int>(screen.depth), screen.width,
                            screen.height);
  if (!shm || !shm->read(root)) return nullptr;
  return &shm->image();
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
    // The segment, as large as the screen, is given back after each capture: the minutes
    // between a user's screenshots would hold it for nothing, and making it costs a millisecond.
    if (XImage* image = read_shared(shm_, display, root, screen)) {
      image::Rgba pixels = to_rgba(*image);
      shm_.reset();
      return pixels;
    }
    shm_.reset();
    method_ = X11CaptureMethod::get_image;
  }
  return read_plain(display, root, screen);
}

X11CaptureMethod X11ScreenCapture::method() const {
  sync::Lock lock(mutex_);
  return method_;
}

}  // namespace lumastra::platform
