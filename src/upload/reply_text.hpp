#pragma once

#include <string>
#include <string_view>

namespace lumastra {

// Whether `bytes` are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// The host's text as the user reads it: UTF-8 as it is; anything else read as Windows-1254
// (ISO-8859-9 but for its control range), the encoding Turkish hosts send when not UTF-8.
std::string readable_text(std::string_view bytes);

}  // namespace lumastra
