#pragma once

#include "platform/capture/screen_capture.hpp"

namespace lumastra::platform {

// The primary screen through GDI (BitBlt into a DIB section). The process must be per-monitor
// DPI aware (make_dpi_aware) for the image to have the screen's real pixel size rather than a
// scaled-down one.
class GdiScreenCapture final : public ScreenCapture {
 public:
  image::Rgba capture() override;
};

// Makes the process per-monitor DPI aware where the system knows the setting. Call before the
// first window exists.
void make_dpi_aware();

}  // namespace lumastra::platform
