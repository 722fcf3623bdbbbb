#include "platform/desktop/desktop_metrics.hpp"

#include <windows.h>

namespace lumastra::platform {

// Tk takes its scaling from the same figure of the screen's device context.
std::optional<double> desktop_dpi(ToolkitDisplay) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return std::nullopt;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi <= 0) return std::nullopt;
  return static_cast<double>(dpi);
}

std::optional<ScreenArea> work_area(ToolkitDisplay) {
  RECT area{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) == FALSE) return std::nullopt;
  return ScreenArea{static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.right - area.left),
                    static_cast<int>(area.bottom - area.top)};
}

}  // namespace lumastra::platform
