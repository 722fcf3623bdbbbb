#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumastra {

// The ways an upload reaches the host.
enum class UploadFlow { single, bulk, drop, print_screen, tray_capture };

// The flow's name as the history file keeps it ("single", "print_screen"...).
std::string_view flow_name(UploadFlow flow);
std::optional<UploadFlow> flow_from_name(std::string_view name);

// One successful upload as the history keeps it.
struct UploadRecord {
  std::string link;
  std::string server_filename;
  std::string original_filename;
  // Local wall-clock time, "YYYY-MM-DDTHH:MM:SS".
  std::string time;
  // None for a flow that a later program wrote and this one does not know.
  std::optional<UploadFlow> flow;
  // The local copy or the kept screenshot; empty when none was kept.
  std::filesystem::path local_copy;

  friend bool operator==(const UploadRecord&, const UploadRecord&) = default;
};

// Whether a link may go to the browser: an http or https address, nothing a shell would run.
bool is_web_link(std::string_view link);

}  // namespace lumastra
