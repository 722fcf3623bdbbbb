/*
 * Turns an RGBA picture into an HICON. The pixels go into a 32-bit DIB section with an alpha mask,
 * a blank one-bit mask joins it, and CreateIconIndirect builds the icon, after which both bitmaps
 * are deleted.
 */
#include "platform/tray/windows/icon_handle.hpp"

#include <cstring>
#include <stdexcept>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {

// A 32-bit top-down colour bitmap carries the alpha; the mask is still required and unused.
HICON icon_from_rgba(const image::Rgba& image) {
  image::check_shape(image);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = image.width;
  // A negative height makes the bitmap top-down, so its first row is the picture's top row.
  header.bV5Height = -image.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  // The screen's device context is needed only while the section is made, so it is released at
  // once.
  const HDC screen = ::GetDC(nullptr);
  const HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                            &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (colour == nullptr) throw std::runtime_error("cannot make the icon's bitmap: " + system_message(::GetLastError()));
  // Each pixel swaps red and blue, turning RGBA into the BGRA layout that the masks above
  // describe, with alpha staying last.
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    bgra[i] = image.pixels[i + 2];
    bgra[i + 1] = image.pixels[i + 1];
    bgra[i + 2] = image.pixels[i];
    bgra[i + 3] = image.pixels[i + 3];
  }
  const HBITMAP mask = ::CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  const HICON icon = ::CreateIconIndirect(&info);
  // The error is read here, before DeleteObject can overwrite it.
  const DWORD error = ::GetLastError();
  ::DeleteObject(mask);
  ::DeleteObject(colour);
  if (icon == nullptr) throw std::runtime_error("cannot make the icon: " + system_message(error));
  return icon;
}

}  // namespace lumastra::platform
