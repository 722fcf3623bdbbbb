#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/local_time.hpp"

namespace lumastra {

using platform::LocalTime;
using platform::local_now;

enum class StampPrecision { seconds, milliseconds };

// "%Y%m%d_%H%M%S", or with "_" and three digits of milliseconds (cut, not rounded).
std::string name_stamp(const LocalTime& time, StampPrecision precision);

// ISO 8601 without zone; the fraction is left out when the microseconds are zero.
std::string iso_timestamp(const LocalTime& time);

// The last component of a path written with "/" or "\", after any drive prefix ("C:").
std::string base_name(std::string_view path);

// Replaces each of < > : " / \ | ? * with "_", one for one.
std::string _sanitize_filename(std::string_view filename);

// The name as an HTTP form's file part carries it: '"', CR and LF percent-encoded ("%22",
// "%0D", "%0A"), everything else as it is. A link built from it reaches the file the host
// keeps under the decoded name.
std::string form_file_name(std::string_view filename);

// "{name}_{stamp}{ext}" from the base name of `path`, sanitized. A name whose only dots lead
// it (".png") has no extension.
std::string unique_name(std::string_view path, const LocalTime& time, StampPrecision precision);

// The public address of an uploaded file: the three pieces joined as plain text.
std::string make_link(std::string_view server_url, std::string_view path_segment,
                      std::string_view server_filename);

// Where the local copy of `source` goes: the last component of the server's name inside
// `upload_dir`, or the source's own base name when that component is empty, "." or "..", or
// holds a NUL byte (a JSON reply can carry one).
std::filesystem::path local_copy_path(const std::filesystem::path& upload_dir,
                                      std::string_view server_filename,
                                      const std::filesystem::path& source);

// The longest file name, in bytes, that file systems take.
constexpr std::size_t kLongestFileName = 255;

// `name` cut to `limit` bytes: its start and its last 40 bytes (where a unique name keeps its
// stamp and extension) joined by "…", cut between whole UTF-8 characters. A name within the
// limit stays as it is.
std::string shortened_name(std::string_view name, std::size_t limit = kLongestFileName);

}  // namespace lumastra
