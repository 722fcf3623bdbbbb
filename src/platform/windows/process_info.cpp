#include "platform/process_info.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/windows/wide_text.hpp"
#include "text/ascii_case.hpp"

namespace lumastra::platform {
namespace {

class Snapshot {
 public:
  Snapshot() : handle_(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {
    if (handle_ == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot list the processes: " + system_message(::GetLastError()));
  }
  ~Snapshot() { ::CloseHandle(handle_); }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // The entry of process `pid`, or nothing when the snapshot does not hold it.
  std::optional<PROCESSENTRY32W> find(DWORD pid) const {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(handle_, &entry); more; more = ::Process32NextW(handle_, &entry))
      if (entry.th32ProcessID == pid) return entry;
    return std::nullopt;
  }

 private:
  HANDLE handle_;
};

}  // namespace

// Windows keeps the id of the creating process even after that process has ended, and may
// give the id to a new process since; the snapshot names whatever runs under it now.
std::optional<ParentProcess> parent_process() {
  const Snapshot snapshot;
  const auto self = snapshot.find(::GetCurrentProcessId());
  if (!self) throw std::runtime_error("this process is missing from the process list");
  const auto parent = snapshot.find(self->th32ParentProcessID);
  if (!parent) return std::nullopt;
  return ParentProcess{utf8(parent->szExeFile), static_cast<long long>(parent->th32ProcessID), true};
}

// The desktop shell starts the Startup folder's entries; winlogon and userinit start the shell
// and the registry's login programs.
bool is_login_launcher(const ParentProcess& parent) {
  static constexpr std::array<std::string_view, 3> launchers{"explorer.exe", "winlogon.exe", "userinit.exe"};
  const std::string name = lower_ascii(parent.executable_name);
  for (const std::string_view launcher : launchers)
    if (name == launcher) return true;
  return false;
}

// Milliseconds since boot, without the 49-day wrap of GetTickCount.
double seconds_since_boot() { return static_cast<double>(::GetTickCount64()) / 1000.0; }

}  // namespace lumastra::platform
