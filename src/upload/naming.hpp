#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/local_time.hpp"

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

// `text` as a path segment of an IRI: blanks, control characters (U+0000 to U+001F, U+007F to
// U+009F) and " # % < > ? [ \ ] ^ ` { | } percent-encoded from their UTF-8 bytes; every other
// character, letters of any script among them, as it is. A link pasted into a chat or a mail
// then ends where the link ends, and still reads as the name.
std::string iri_path_segment(std::string_view text);

// The names this run handed to the host, which keeps one file per name: a name handed out a
// second time (two files of one name within one stamp) would replace the first upload there.
class RunNames {
 public:
  // `name`, or with "_2", "_3"... before its extension (split as unique_name splits it) when
  // this run handed that name out already.
  std::string take(const std::string& name);

 private:
  std::unordered_set<std::string> taken_;
};

// The public address of an uploaded file: the server's address and path segment as they are,
// and the server's file name as an IRI path segment.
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
