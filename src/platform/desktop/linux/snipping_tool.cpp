#include "platform/desktop/snipping_tool.hpp"

namespace lumastra::platform {

// The desktops' screenshot tools take Print only through key bindings, which the test of the
// key (XInput2, no grab) shares with them as with any program.
bool snipping_tool_takes_print_screen() { return false; }

}  // namespace lumastra::platform
