#pragma once

namespace lumastra::platform {

// Whether the desktop's own snipping tool answers the Print Screen key too (Windows 11 does by
// default): both would act, and a capture may catch the tool's dimmed overlay.
bool snipping_tool_takes_print_screen();

}  // namespace lumastra::platform
