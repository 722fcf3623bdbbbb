#include "platform/autostart/process_info.hpp"
#include "text/ascii_case.hpp"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;


// The kernel marks the link of an executable replaced since it started (an upgrade under a
// running session) with this suffix.
std::string without_deleted_mark(std::string name) {
  static constexpr std::string_view mark = " (deleted)";
  if (name.ends_with(mark)) name.erase(name.size() - mark.size());
  return name;
}

// The executable's base name; its short command name where the link cannot be read (a
// process of another user).
std::string executable_name_of(const fs::path& process) {
  std::error_code error;
  const fs::path executable = fs::read_symlink(process / "exe", error);
  if (!error) return without_deleted_mark(executable.filename().string());
  std::ifstream comm(process / "comm");
  std::string name;
  if (!std::getline(comm, name)) throw std::system_error(errno, std::generic_category(), (process / "comm").string());
  return name;
}

// /proc/<pid> belongs to the user the process runs as.
bool runs_as_this_user(const fs::path& process) {
  struct stat info {};
  if (::stat(process.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category(), process.string());
  return info.st_uid == ::geteuid();
}

}  // namespace

std::optional<ParentProcess> parent_process() {
  const pid_t pid = ::getppid();
  if (pid <= 0) return std::nullopt;
  const fs::path process = fs::path("/proc") / std::to_string(pid);
  return ParentProcess{executable_name_of(process), pid, runs_as_this_user(process)};
}

// Session managers start the autostart entries themselves; the systemd user manager starts
// them as units made by its xdg-autostart generator. systemd as PID 1 is the system's manager,
// which starts no one's session entries.
bool is_login_launcher(const ParentProcess& parent) {
  static const std::array<std::string_view, 8> session_managers{
      "gnome-session-binary", "ksmserver",   "plasma_session", "xfce4-session",
      "lxsession",            "lxqt-session", "mate-session",   "cinnamon-session-binary"};
  const std::string name = lower_ascii(parent.executable_name);
  if (name == "systemd") return parent.pid != 1 && parent.same_user;
  return std::find(session_managers.begin(), session_managers.end(), name) != session_managers.end();
}

// CLOCK_BOOTTIME counts from boot with fractions and time asleep; /proc/stat's boot time is
// whole seconds.
double seconds_since_boot() {
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) throw std::system_error(errno, std::generic_category(), "CLOCK_BOOTTIME");
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace lumastra::platform
