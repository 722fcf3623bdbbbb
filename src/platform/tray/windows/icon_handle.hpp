#pragma once

#include <windows.h>

#include "base/rgba.hpp"

namespace lumastra::platform {

// An icon of the picture's size with its alpha, for the notification area. Throws when GDI
// cannot make it; the caller destroys it with DestroyIcon.
HICON icon_from_rgba(const image::Rgba& image);

}  // namespace lumastra::platform
