/*
 * Returns the pattern that matches every file name here: a bare star.
 */
#include "platform/desktop/file_patterns.hpp"

namespace lumastra::platform {

const char* all_files_pattern() { return "*"; }

}  // namespace lumastra::platform
