#include "base/process.hpp"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "base/linux/exit_hand_over.hpp"

namespace lumastra::platform {

std::filesystem::path executable_path() { return std::filesystem::read_symlink("/proc/self/exe"); }

void end_process_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  exit_hand_over::end_process(status);
}

void end_process_on_interrupt(int status) { exit_hand_over::end_process(status); }

void release_free_memory() { ::malloc_trim(0); }

void use_utf8_console() {}

void on_console_interrupt(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace lumastra::platform
