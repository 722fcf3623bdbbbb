#include "platform/autostart/process_info.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/windows/wide_text.hpp"
#include "platform/autostart/windows/login_launcher.hpp"
#include "text/ascii_case.hpp"

namespace lumastra::platform {
namespace {

// The shell starts the Startup folder's entries within this many seconds of its own start.
constexpr double kShellLoginWindowSeconds = 60.0;

std::optional<ULONGLONG> creation_time(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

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

// How long after the start of process `pid` this process started; nothing when it cannot be
// asked. A negative answer means that `pid` now names a process younger than this one.
std::optional<double> seconds_since_start_of(DWORD pid) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  const std::optional<ULONGLONG> parent_start = creation_time(process);
  ::CloseHandle(process);
  const std::optional<ULONGLONG> own_start = creation_time(::GetCurrentProcess());
  if (!parent_start || !own_start) return std::nullopt;
  // FILETIME counts 100-nanosecond steps.
  return (static_cast<double>(*own_start) - static_cast<double>(*parent_start)) / 1e7;
}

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

// winlogon and userinit start the shell and the registry's login programs, whenever they do.
bool is_login_launcher_start(const std::string& executable_name, std::optional<double> seconds_after_its_start) {
  static constexpr std::array<std::string_view, 2> launchers{"winlogon.exe", "userinit.exe"};
  const std::string name = lower_ascii(executable_name);
  for (const std::string_view launcher : launchers)
    if (name == launcher) return true;
  return name == "explorer.exe" && seconds_after_its_start && *seconds_after_its_start >= 0 &&
         *seconds_after_its_start <= kShellLoginWindowSeconds;
}

// A parent that cannot be asked counts as one started long ago. The login batch file runs in
// a cmd.exe that the shell starts: then the shell is the one to ask.
bool is_login_launcher(const ParentProcess& parent) {
  const auto pid = static_cast<DWORD>(parent.pid);
  if (lower_ascii(parent.executable_name) != "cmd.exe")
    return is_login_launcher_start(parent.executable_name, seconds_since_start_of(pid));
  const Snapshot snapshot;
  const auto batch = snapshot.find(pid);
  const auto shell = batch ? snapshot.find(batch->th32ParentProcessID) : std::nullopt;
  return shell && is_login_launcher_start(utf8(shell->szExeFile), seconds_since_start_of(shell->th32ProcessID));
}

// Milliseconds since boot, without the 49-day wrap of GetTickCount.
double seconds_since_boot() { return static_cast<double>(::GetTickCount64()) / 1000.0; }

}  // namespace lumastra::platform
