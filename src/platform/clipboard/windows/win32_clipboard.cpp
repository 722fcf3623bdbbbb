#include "platform/clipboard/windows/win32_clipboard.hpp"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {

Win32Clipboard::Win32Clipboard()
    : window_(::CreateWindowExW(0, L"STATIC", L"Lumastra clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr)) {}

Win32Clipboard::~Win32Clipboard() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

// Another program may hold the clipboard for a moment (a clipboard manager reading it): try
// again for about half a second.
bool Win32Clipboard::open() {
  for (int attempt = 0; attempt < 25; ++attempt) {
    if (::OpenClipboard(window_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {

// Windows programs end the lines of clipboard text with CR LF; some show a lone LF as nothing.
std::wstring with_crlf_lines(const std::string& utf8_text) {
  const std::wstring text = wide(utf8_text);
  std::wstring lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) lines += L'\r';
    lines += text[i];
  }
  return lines;
}

}  // namespace

bool Win32Clipboard::set_text(const std::string& utf8_text) {
  if (window_ == nullptr) return false;
  const std::wstring text = with_crlf_lines(utf8_text);
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return false;
  void* target = ::GlobalLock(memory);
  if (target == nullptr) {
    ::GlobalFree(memory);
    return false;
  }
  std::memcpy(target, text.c_str(), bytes);
  ::GlobalUnlock(memory);
  if (!open()) {
    ::GlobalFree(memory);
    return false;
  }
  // Once the clipboard has taken the memory, it is the clipboard's to free.
  const bool set = ::EmptyClipboard() && ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  if (!set) ::GlobalFree(memory);
  return set;
}

}  // namespace lumastra::platform
