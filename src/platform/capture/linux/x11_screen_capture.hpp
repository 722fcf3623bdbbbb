#pragma once

#include <memory>
#include <string>

#include "platform/capture/screen_capture.hpp"
#include "sync/mutex.hpp"

namespace lumastra::platform {

class X11Connection;

enum class X11CaptureMethod {
  // MIT-SHM, turning to get_image for good when the server cannot share memory with us.
  shared_memory,
  // A plain GetImage request: a hundred times slower at 1080p, but works everywhere.
  get_image,
};

// The root window, which spans every monitor, read over a display connection of its own.
// Safe from any thread: captures are taken one at a time. Nothing is opened before the
// first capture.
class X11ScreenCapture final : public ScreenCapture {
 public:
  // An empty name means $DISPLAY.
  explicit X11ScreenCapture(std::string display_name = {},
                            X11CaptureMethod method = X11CaptureMethod::shared_memory);
  ~X11ScreenCapture() override;
  X11ScreenCapture(const X11ScreenCapture&) = delete;
  X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

  // Throws std::runtime_error when the display cannot be opened or the screen read.
  image::Rgba capture() override;
  // The method the next capture starts with.
  X11CaptureMethod method() const;

 private:
  const std::string display_name_;
  mutable sync::Mutex mutex_;
  X11CaptureMethod method_ GUARDED_BY(mutex_);
  std::unique_ptr<X11Connection> connection_ GUARDED_BY(mutex_);
};

}  // namespace lumastra::platform
