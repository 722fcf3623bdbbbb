#include "platform/capture/windows/gdi_screen_capture.hpp"

#include <windows.h>

#include <stdexcept>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("cannot capture the screen: ") + what + ": " +
                           system_message(::GetLastError()));
}

// The GDI objects of one capture, released in reverse order whatever happens.
struct ScreenCopy {
  HDC screen = nullptr;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  ~ScreenCopy() {
    if (previous != nullptr) ::SelectObject(memory, previous);
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    if (memory != nullptr) ::DeleteDC(memory);
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  }
};

}  // namespace

image::Rgba GdiScreenCapture::capture() {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) fail("no screen size");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first, as the image is kept
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;

  ScreenCopy copy;
  if ((copy.screen = ::GetDC(nullptr)) == nullptr) fail("GetDC");
  if ((copy.memory = ::CreateCompatibleDC(copy.screen)) == nullptr) fail("CreateCompatibleDC");
  void* bits = nullptr;
  if ((copy.bitmap = ::CreateDIBSection(copy.screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0)) == nullptr)
    fail("CreateDIBSection");
  copy.previous = ::SelectObject(copy.memory, copy.bitmap);
  // CAPTUREBLT takes in the layered windows (a translucent window) as they are seen.
  if (!::BitBlt(copy.memory, 0, 0, width, height, copy.screen, 0, 0, SRCCOPY | CAPTUREBLT)) fail("BitBlt");
  ::GdiFlush();

  image::Rgba image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
  const auto* bgrx = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = bgrx[i + 2];
    image.pixels[i + 1] = bgrx[i + 1];
    image.pixels[i + 2] = bgrx[i];
    image.pixels[i + 3] = 255;
  }
  return image;
}

// Windows 10 1703 and later; older systems keep the scaling they have. Looked up at run time
// so that the program still starts where the function is missing.
void make_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  const auto set_context =
      user32 == nullptr ? nullptr
                        : reinterpret_cast<SetContext>(reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) return;
  ::SetProcessDPIAware();
}

}  // namespace lumastra::platform
