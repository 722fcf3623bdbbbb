#pragma once

namespace lumastra::platform {

// The pattern of the file dialogs' "all files" filter on this platform: Tk's own dialog on X11
// reads "*.*" literally and would hide every name without a dot.
const char* all_files_pattern();

}  // namespace lumastra::platform
