#include "upload/naming.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/utf8_path.hpp"

namespace lumastra {
namespace {

std::string format_time(const LocalTime& time, const char* format) {
  std::array<char, 64> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &time.calendar);
  return std::string(buffer.data(), length);
}

std::string_view strip_drive(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(2) : path;
}

std::string digits(int value, int width) {
  std::array<char, 16> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%0*d", width, value);
  return buffer.data();
}

}  // namespace

std::string name_stamp(const LocalTime& time, StampPrecision precision) {
  std::string stamp = format_time(time, "%Y%m%d_%H%M%S");
  if (precision == StampPrecision::milliseconds) stamp += "_" + digits(time.microsecond / 1000, 3);
  return stamp;
}

std::string iso_timestamp(const LocalTime& time) {
  std::string stamp = format_time(time, "%Y-%m-%dT%H:%M:%S");
  if (time.microsecond != 0) stamp += "." + digits(time.microsecond, 6);
  return stamp;
}

std::string base_name(std::string_view path) {
  path = strip_drive(path);
  const std::size_t separator = path.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string _sanitize_filename(std::string_view filename) {
  std::string clean(filename);
  for (char& c : clean)
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  return clean;
}

std::string form_file_name(std::string_view filename) {
  std::string quoted;
  for (const char c : filename) {
    if (c == '"') quoted += "%22";
    else if (c == '\r') quoted += "%0D";
    else if (c == '\n') quoted += "%0A";
    else quoted.push_back(c);
  }
  return quoted;
}

std::string unique_name(std::string_view path, const LocalTime& time, StampPrecision precision) {
  const std::string base = base_name(path);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && base.find_first_not_of('.') > dot) dot = std::string::npos;
  const std::string name = base.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  return _sanitize_filename(name + "_" + name_stamp(time, precision) + ext);
}

std::string make_link(std::string_view server_url, std::string_view path_segment,
                      std::string_view server_filename) {
  std::string link(server_url);
  link += path_segment;
  link += server_filename;
  return link;
}

std::string shortened_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::string(name);
  constexpr std::string_view kJoin = "…";
  const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
  std::size_t tail = name.size() - std::min<std::size_t>(40, limit / 4);
  while (tail < name.size() && continuation(tail)) ++tail;
  std::size_t head = limit - kJoin.size() - (name.size() - tail);
  while (head > 0 && continuation(head)) --head;
  return std::string(name.substr(0, head)) + std::string(kJoin) + std::string(name.substr(tail));
}

std::filesystem::path local_copy_path(const std::filesystem::path& upload_dir,
                                      std::string_view server_filename,
                                      const std::filesystem::path& source) {
  std::string name = base_name(server_filename);
  // The system reads a name only up to a NUL byte, so "..\0x" would name the parent folder.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
    name = base_name(platform::utf8_of(source));
  return upload_dir / platform::path_from_utf8(name);
}

}  // namespace lumastra
