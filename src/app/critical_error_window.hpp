#pragma once

#include <exception>

namespace lumastra {

// The last resort when start-up fails outside the application's own recovery: a window that
// says so, with the failure's details on demand. Ends the process with status 1 when its loop
// ends; if even this window cannot be made, waits forever.
[[noreturn]] void show_critical_error(const std::exception& failure);

}  // namespace lumastra
