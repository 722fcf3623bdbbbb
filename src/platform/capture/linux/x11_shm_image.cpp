#include "platform/capture/linux/x11_shm_image.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstddef>

namespace lumastra::platform {

std::unique_ptr<X11ShmImage> X11ShmImage::create(Display* display, Visual* visual,
                                                 unsigned int depth, int width, int height) {
  if (!XShmQueryExtension(display)) return nullptr;
  std::unique_ptr<X11ShmImage> shm(new X11ShmImage(display));
  XShmSegmentInfo& segment = shm->segment_;
  // The image points at its segment record for every read, so the record lives beside it.
  shm->image_ = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment,
                                static_cast<unsigned int>(width),
                                static_cast<unsigned int>(height));
  if (shm->image_ == nullptr) return nullptr;
  shm->height_ = height;
  const auto size = static_cast<std::size_t>(shm->image_->bytes_per_line) *
                    static_cast<std::size_t>(shm->image_->height);
  segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (segment.shmid < 0) return nullptr;
  void* address = shmat(segment.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  segment.shmaddr = shm->image_->data = static_cast<char*>(address);
  segment.readOnly = False;
  shm->attached_ = XShmAttach(display, &segment) != 0;
  // Once the server holds the segment, its removal waits until both of us let go of it.
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (!shm->attached_) return nullptr;
  return shm;
}

X11ShmImage::X11ShmImage(Display* display)
    : display_(display) {}

X11ShmImage::~X11ShmImage() {
  if (attached_) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);
  }
  if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
  if (image_ != nullptr) {
    // The pixels are the segment's, already let go of: only the image record is freed.
    image_->data = nullptr;
    XDestroyImage(image_);
  }
}

bool X11ShmImage::read(Window window, int top, int rows) {
  image_->height = std::min(rows, height_);
  return XShmGetImage(display_, window, image_, 0, top, AllPlanes) != 0;
}

}  // namespace lumastra::platform
