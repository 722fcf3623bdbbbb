/*
 * Maps upload flows to and from the names the history file stores, and decides which links may be
 * opened.
 */
#include "history/upload_record.hpp"

#include <array>
#include <utility>

#include "text/ascii_case.hpp"

namespace lumastra {

namespace {

constexpr std::array<std::pair<UploadFlow, std::string_view>, 5> kFlowNames{{
    {UploadFlow::single, "single"},
    {UploadFlow::bulk, "bulk"},
    {UploadFlow::drop, "drop"},
    {UploadFlow::print_screen, "print_screen"},
    {UploadFlow::tray_capture, "tray_capture"},
}};

}  // namespace

std::string_view flow_name(UploadFlow flow) {
  for (const auto& [known, name] : kFlowNames)
    if (known == flow) return name;
  return {};
}

std::optional<UploadFlow> flow_from_name(std::string_view name) {
  for (const auto& [flow, known] : kFlowNames)
    if (known == name) return flow;
  // An unknown or empty name gives no flow, which the record keeps as none.
  return std::nullopt;
}

bool is_web_link(std::string_view link) {
  const std::string scheme = lower_ascii(std::string(link.substr(0, 8)));
  if (!scheme.starts_with("https://") && !scheme.starts_with("http://")) return false;
  for (const char c : link)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace lumastra
