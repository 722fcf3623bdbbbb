/*
 * Implements the login-start functions for Linux desktops under the XDG base directory and
 * autostart rules. The user folder comes from XDG_CONFIG_HOME or else HOME/.config. The all-users
 * folder comes from the first XDG_CONFIG_DIRS entry or else /etc/xdg, and each gets autostart
 * appended. The entry written is a desktop file, and a file is recognised as this program by
 * comparing its device and inode with /proc/self/exe.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/autostart/linux/desktop_entry.hpp"
#include "platform/autostart/login_start.hpp"
#include "text/ascii_case.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

// The base directory rules ignore an unset, empty or relative value.
const char* usable_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

fs::path user_config_folder() {
  if (const char* config_home = usable_variable("XDG_CONFIG_HOME")) return config_home;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') throw std::runtime_error("neither XDG_CONFIG_HOME nor HOME is set");
  return fs::path(home) / ".config";
}

fs::path system_config_folder() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // Only the first colon-separated entry is used, e.g. "/usr/etc/xdg:/etc/xdg" gives /usr/etc/xdg;
  // an unset or relative first entry falls back to /etc/xdg.
  const std::string first = dirs == nullptr ? "" : std::string(dirs).substr(0, std::string(dirs).find(':'));
  return first.starts_with('/') ? fs::path(first) : fs::path("/etc/xdg");
}

struct stat status_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category(), file.string());
  return info;
}

}  // namespace

fs::path user_startup_folder() { return user_config_folder() / "autostart"; }

// The base directory rules make a missing folder with mode 0700.
void make_startup_folder(const fs::path& folder) {
  fs::path made;
  // Iterating the path yields its root and then each name, so /home/a/.config/autostart is made
  // one level at a time; levels that already exist fail with EEXIST, are passed over and keep
  // their mode.
  for (const fs::path& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::system_error(errno, std::generic_category(), made.string());
  }
}

std::vector<fs::path> startup_folders() { return {user_startup_folder(), system_config_folder() / "autostart"}; }

// Desktop entries, shell scripts, and programs themselves (no suffix).
bool is_startup_entry_name(const std::string& name) {
  const std::string lower = lower_ascii(name);
  // Case is ignored, so Foo.DESKTOP counts, while a name with any other extension, such as
  // notes.txt, does not.
  return lower.ends_with(".desktop") || lower.ends_with(".sh") || fs::path(lower).extension().empty();
}

std::vector<std::string> login_start_file_names() { return {"Lumastra.desktop"}; }

std::string login_entry_text(const fs::path& executable) { return autostart_entry_text(executable); }

bool is_this_program(const fs::path& file) {
  const struct stat entry = status_of(file);
  const struct stat program = status_of("/proc/self/exe");
  return entry.st_dev == program.st_dev && entry.st_ino == program.st_ino;
}

const LoginStartWords& login_start_words() {
  static const LoginStartWords words{"oturum açılışında", "oturum başlangıç klasörüne"};
  return words;
}

}  // namespace lumastra::platform
