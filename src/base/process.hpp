#pragma once

#include <filesystem>

namespace lumastra::platform {

// The program's own executable, with links resolved.
std::filesystem::path executable_path();

// Ends the process at once with `status`: no destructors, no exit handlers, no thread joins.
[[noreturn]] void end_process_now(int status);

// Ends the process as end_process_now does, once what has to outlive it has left: the text
// this program put on the clipboard is handed to a clipboard manager, if one runs. Waits
// about 2 s at most, and not at all when nothing was ever copied. From any thread; a second
// call, or an interrupt meanwhile, ends the process at once.
[[noreturn]] void end_process(int status);

// end_process for the handler of on_console_interrupt: async-signal-safe, so it flushes no
// stdio buffer (the handler writes its lines with write(2)).
[[noreturn]] void end_process_on_interrupt(int status);

// Hands the allocator's free pages back to the system. After a burst of large buffers (a
// screen capture, its encoding on every core) the allocator otherwise keeps them for the next
// burst, which an idle program may never have.
void release_free_memory();

// Gives the program's output a console to show it in. Terminals on Linux already do; a Windows
// GUI program started from a console attaches to it (write_console writes there).
void use_utf8_console();

// Calls `handler` on the console interrupt (Ctrl+C). It runs in signal context: it may only
// write with async-signal-safe calls and end the process.
void on_console_interrupt(void (*handler)(int));

}  // namespace lumastra::platform
