#pragma once

#include "base/rgba.hpp"

namespace lumastra::platform {

// The whole screen, every monitor, as it is now.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Throws with the reason when the screen cannot be read.
  virtual image::Rgba capture() = 0;
};

}  // namespace lumastra::platform
