#pragma once

#include <filesystem>

namespace lumastra::platform {

// The program's own executable, with links resolved.
std::filesystem::path executable_path();

// Ends the process at once with `status`: no destructors, no exit handlers, no thread joins.
[[noreturn]] void end_process_now(int status);

// Makes the console show the program's UTF-8 output as written. Terminals on Linux already do;
// a Windows console reads output in its own code page unless told.
void use_utf8_console();

// Calls `handler` on the console interrupt (Ctrl+C). It runs in signal context: it may only
// write with async-signal-safe calls and end the process.
void on_console_interrupt(void (*handler)(int));

}  // namespace lumastra::platform
