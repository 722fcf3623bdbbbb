#pragma once

#include <chrono>
#include <functional>

namespace lumastra::tk {

// The one event loop of the process, on the UI thread. It serves every interpreter's windows
// and runs until request_end() is called or no root window is left. A failure escaping a
// callback, a posted or a timed task is reported on standard error and the loop goes on.
void run_loop();
// Ends the running loop once the current event is done. UI thread only; another thread
// posts it.
void request_end();

// Runs `task` on the UI thread from its event loop; safe from any thread, and it wakes the
// loop. Throws Error before the toolkit has started.
void post(std::function<void()> task);
// Runs `task` on the UI thread `delay` from now. Call it on the UI thread. It belongs to no
// interpreter, so it works whatever windows have come or gone meanwhile.
void after(std::chrono::milliseconds delay, std::function<void()> task);

}  // namespace lumastra::tk
