#include "upload/naming.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/utf8_path.hpp"

namespace lumastra {
namespace {

// strftime returns 0 when the text does not fit in 64 bytes, and the stamp is then empty.
std::string format_time(const LocalTime& time, const char* format) {
  std::array<char, 64> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &time.calendar);
  return std::string(buffer.data(), length);
}

// Only a letter and a colon at the very start count: "C:photo.jpg" gives "photo.jpg", while "1:x"
// stays whole.
std::string_view strip_drive(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(2) : path;
}

std::string digits(int value, int width) {
  std::array<char, 16> buffer{};
  // Pads with zeros to the width: digits(7, 3) is "007".
  std::snprintf(buffer.data(), buffer.size(), "%0*d", width, value);
  return buffer.data();
}

}  // namespace

std::string name_stamp(const LocalTime& time, StampPrecision precision) {
  std::string stamp = format_time(time, "%Y%m%d_%H%M%S");
  // 123456 microseconds add "_123"; the remaining microseconds are dropped.
  if (precision == StampPrecision::milliseconds) stamp += "_" + digits(time.microsecond / 1000, 3);
  return stamp;
}

std::string iso_timestamp(const LocalTime& time) {
  std::string stamp = format_time(time, "%Y-%m-%dT%H:%M:%S");
  // The fraction appears only when non-zero, with six digits: 500 microseconds add ".000500".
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

// Only the quote, CR and LF are percent-encoded: a"b.jpg becomes a%22b.jpg, and every other byte
// passes through.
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

// Where a name's extension begins, or npos: a name whose only dots lead it has none.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // ".bashrc" has its first non-dot at 1, past the dot at 0, so it has no extension; "a.b.jpg" has
  // it at 3; "..." gives npos.
  return dot != std::string_view::npos && name.find_first_not_of('.') > dot ? std::string_view::npos : dot;
}

std::string unique_name(std::string_view path, const LocalTime& time, StampPrecision precision) {
  const std::string base = base_name(path);
  const std::size_t dot = extension_start(base);
  const std::string name = base.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  // The stamp goes before the extension and the whole is sanitized after joining: "holiday.jpg"
  // becomes "holiday_<stamp>.jpg".
  return _sanitize_filename(name + "_" + name_stamp(time, precision) + ext);
}

std::string RunNames::take(const std::string& name) {
  const std::size_t dot = extension_start(name);
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  std::string taken = name;
  // insert fails on a name already taken, so three "a.jpg" give a.jpg, a_2.jpg and a_3.jpg, and a
  // candidate already taken is skipped as well.
  for (int number = 2; !taken_.insert(taken).second; ++number) taken = stem + "_" + std::to_string(number) + ext;
  return taken;
}

std::string iri_path_segment(std::string_view text) {
  // Only these ASCII characters and controls are encoded; other UTF-8 bytes pass through as an IRI
  // allows.
  constexpr std::string_view kEncoded = " \"#%<>?[\\]^`{|}";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string segment;
  segment.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F, the second block of control characters, are 0xC2 0x80 to 0xC2 0x9F.
    const bool c1_control = byte == 0xC2 && i + 1 < text.size() &&
                            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (byte < 0x20 || byte == 0x7F || kEncoded.find(static_cast<char>(byte)) != std::string_view::npos) {
      segment += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    } else if (c1_control) {
      // Both bytes are consumed and encoded: 0xC2 0x85 becomes "%C2%85", and the loop's own step
      // moves past the second byte.
      const auto next = static_cast<unsigned char>(text[++i]);
      segment += {'%', 'C', '2', '%', kHex[next >> 4], kHex[next & 0xF]};
    } else {
      segment += text[i];
    }
  }
  return segment;
}

std::string make_link(std::string_view server_url, std::string_view path_segment,
                      std::string_view server_filename) {
  std::string link(server_url);
  link += path_segment;
  link += iri_path_segment(server_filename);
  return link;
}

std::string shortened_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::string(name);
  constexpr std::string_view kJoin = "…";
  const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
  // The tail keeps min(40, limit/4) bytes and moves forward off UTF-8 continuation bytes. For 100
  // bytes and a limit of 60, it starts at 85 and keeps 15.
  std::size_t tail = name.size() - std::min<std::size_t>(40, limit / 4);
  while (tail < name.size() && continuation(tail)) ++tail;
  // The head takes what is left after the 3-byte ellipsis and the tail: 60 - 3 - 15 = 42 bytes,
  // moved back to a character start. This keeps the result within the limit.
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
