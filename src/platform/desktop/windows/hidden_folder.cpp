/*
 * Hides a folder by running the system's attrib.exe with +h on it and waiting until it exits. The
 * program's path comes from the system folder rather than a search, and the command line is built
 * from separate arguments. The child runs without a window and gets the null device as its three
 * standard handles. Handle closes the device and the child's handles on every way out, including
 * when fail throws.
 */
#include "platform/desktop/hidden_folder.hpp"

#include <windows.h>

#include <stdexcept>

#include "base/windows/command_line.hpp"
#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : value(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != nullptr && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + system_message(::GetLastError()));
}

std::wstring system_program(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  // A return of MAX_PATH or more is the size the folder name would need, so the buffer was too
  // small.
  if (length == 0 || length >= MAX_PATH) fail("cannot find the system folder");
  return std::wstring(folder, length) + L'\\' + name;
}

// The null device, for the child's standard handles: its output is taken and thrown away.
HANDLE null_device() {
  // Inheritable, because the child receives it as its standard handles and CreateProcessW is
  // called with inheritance on.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE device = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                      OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) fail("cannot open the null device");
  return device;
}

}  // namespace

// attrib is started directly, with the folder as one argument: no shell reads the path.
void hide_folder(const std::filesystem::path& folder) {
  const std::wstring program = system_program(L"attrib.exe");
  std::wstring line = command_line({L"attrib", L"+h", folder.native()});
  const Handle device(null_device());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = device.value;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
    fail("cannot run attrib");
  const Handle child(process.hProcess);
  const Handle thread(process.hThread);
  ::WaitForSingleObject(child.value, INFINITE);
}

}  // namespace lumastra::platform
