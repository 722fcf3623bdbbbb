#include "base/console.hpp"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <string_view>

#include "base/process.hpp"
#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

// The console behind `stream`, or nothing when the stream is a file, a pipe or unconnected.
HANDLE console_of(std::FILE* stream) {
  const int descriptor = ::_fileno(stream);
  if (descriptor < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

bool is_connected(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool started_for_login() {
  int count = 0;
  wchar_t** const arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool found = false;
  for (int i = 1; i < count; ++i) found = found || std::wstring_view(arguments[i]) == L"--startup";
  ::LocalFree(arguments);
  return found;
}

}  // namespace

// A GUI program gets no console. Started from one, it writes its lines there; a redirected
// stream stays where it points; started from Explorer, its lines go nowhere. A login start
// takes no console: the login batch file's console would stay open as long as it is attached.
void use_utf8_console() {
  const bool out = is_connected(STD_OUTPUT_HANDLE);
  const bool error = is_connected(STD_ERROR_HANDLE);
  if ((out && error) || started_for_login() || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out && std::freopen("CONOUT$", "w", stdout) == nullptr) return;
  if (!error) std::freopen("CONOUT$", "w", stderr);
}

void write_console(std::FILE* stream, std::string_view text) {
  if (const HANDLE console = console_of(stream)) {
    std::fflush(stream);
    const std::wstring wide_text = wide(text);
    DWORD written = 0;
    ::WriteConsoleW(console, wide_text.data(), static_cast<DWORD>(wide_text.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void write_output_from_signal(std::string_view text) {
  [[maybe_unused]] const int written = ::_write(1, text.data(), static_cast<unsigned>(text.size()));
}

}  // namespace lumastra::platform
