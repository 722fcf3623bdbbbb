#include "platform/desktop/file_patterns.hpp"

namespace lumastra::platform {

// The native dialog matches "*.*" against names without a dot too.
const char* all_files_pattern() { return "*.*"; }

}  // namespace lumastra::platform
