// The names made from a dropped or chosen path and from the host's reply: the first line is
// the local path, the rest the name the host gave the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "upload/naming.hpp"

namespace {

constexpr std::string_view reserved = "<>:\"/\\|?*";

bool has_reserved(std::string_view name) { return name.find_first_of(reserved) != std::string_view::npos; }

// What the system sees of a path: its text up to the first NUL byte.
std::filesystem::path as_opened(const std::filesystem::path& path) { return path.c_str(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::string_view path = input.substr(0, line_end);
  const std::string_view server_name = input.substr(std::min(line_end + 1, input.size()));

  const std::string clean = lumastra::_sanitize_filename(input);
  if (clean.size() != input.size() || has_reserved(clean)) std::abort();

  lumastra::LocalTime time;
  time.calendar.tm_year = 125;
  time.calendar.tm_mday = 1;
  time.microsecond = size > 0 ? data[0] * 3907 : 0;
  const std::string name = lumastra::unique_name(path, time, lumastra::StampPrecision::milliseconds);
  if (has_reserved(name)) std::abort();

  // The local copy stays directly inside the uploads folder, as the system will open it.
  const std::filesystem::path folder = "/data/uploads";
  const std::filesystem::path copy =
      as_opened(lumastra::local_copy_path(folder, server_name, "/home/u/kaynak.jpg"));
  const std::string leaf = copy.filename().string();
  if (copy.parent_path() != folder || leaf.empty() || leaf == "." || leaf == "..") std::abort();
  return 0;
}
