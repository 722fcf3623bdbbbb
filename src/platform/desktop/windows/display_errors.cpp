#include "platform/desktop/display_errors.hpp"

namespace lumastra::platform {

// A Windows session ending reaches the program as window messages, not as a broken connection.
void end_process_on_lost_display() {}

// Windows has no protocol errors that end a process.
void survive_display_protocol_errors() {}

}  // namespace lumastra::platform
