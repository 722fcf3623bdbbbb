/*
 * Opens a link with the shell's "open" verb through ShellExecuteW and turns the shell's small
 * error results into an exception that carries the system message.
 */
#include "platform/browser/windows/shell_browser.hpp"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {

void ShellBrowser::open(const std::string& url) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are the shell's error codes.
  if (result <= 32)
    throw std::runtime_error("cannot open the browser: " +
                             system_message(static_cast<DWORD>(result)));
}

}  // namespace lumastra::platform
