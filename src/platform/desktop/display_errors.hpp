#pragma once

namespace lumastra::platform {

// Makes a broken connection to the display server (the session ending) end the process once,
// with status 1 and no exit handlers, whichever thread notices first; the others wait for the
// end. Call before any connection opens: the toolkit's and every facility's.
void end_process_on_lost_display();

// Makes a protocol error on a display (a request on a window that another client destroyed)
// a line on standard error instead of the end of the process. Call before the toolkit opens
// its display, so that the toolkit passes the errors it does not claim to this handler.
void survive_display_protocol_errors();

}  // namespace lumastra::platform
