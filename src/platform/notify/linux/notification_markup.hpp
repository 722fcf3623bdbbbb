#pragma once

#include <string>
#include <string_view>

namespace lumastra::platform {

// A notification body in which &, < and > stand for themselves: notification servers may
// read the body as markup.
std::string escape_markup(std::string_view text);

}  // namespace lumastra::platform
