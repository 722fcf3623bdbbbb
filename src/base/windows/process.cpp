#include "base/process.hpp"

#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <string>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

std::atomic<void (*)(int)> interrupt_handler{nullptr};

// Windows calls this on a thread of its own for Ctrl+C and Ctrl+Break.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (auto* handler = interrupt_handler.load()) handler(SIGINT);
  return TRUE;
}

}  // namespace

std::filesystem::path executable_path() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) throw std::runtime_error("cannot find the executable: " + system_message(::GetLastError()));
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

void end_process_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Unlike ExitProcess, no library is told to detach: nothing of the program runs any more.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);
}

// No clipboard facility of this platform holds text that needs handing over.
void end_process(int status) { end_process_now(status); }

void end_process_on_interrupt(int status) { end_process_now(status); }

void release_free_memory() { ::_heapmin(); }

void on_console_interrupt(void (*handler)(int)) {
  interrupt_handler.store(handler);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace lumastra::platform
