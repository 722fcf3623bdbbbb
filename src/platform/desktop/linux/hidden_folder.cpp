#include "platform/desktop/hidden_folder.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/files.hpp"

// Linux has no hidden attribute: file managers leave out the names listed in a ".hidden" file
// beside them.
namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

// A list of hidden names is short; anything in its place that is not a regular file of a
// sane size (a pipe, a device, a folder) is left alone rather than read or appended to.
constexpr std::uint64_t kMaxListBytes = 1024 * 1024;

std::string read_list(const fs::path& file) {
  std::error_code missing;
  if (!fs::exists(fs::symlink_status(file, missing))) return {};
  return read_small_file(file, kMaxListBytes);
}

}  // namespace

// Adds the folder's name to the ".hidden" list of its parent, once.
void hide_folder(const fs::path& folder) {
  const fs::path hidden_list = folder.parent_path() / ".hidden";
  const std::string name = folder.filename().string();
  const std::string text = read_list(hidden_list);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line == name) return;
  std::ofstream out(hidden_list, std::ios::app | std::ios::binary);
  // A list that does not end with a line break would glue our name to its last entry.
  if (!text.empty() && text.back() != '\n') out << '\n';
  out << name << '\n' << std::flush;
  if (!out) {
    const std::error_code error(errno, std::generic_category());
    throw std::runtime_error(error.message() + ": '" + hidden_list.string() + "'");
  }
}

}  // namespace lumastra::platform
