// Opens the program's critical error window the way the entry does for a failure that escapes
// start-up, so that the window can be seen and driven in a process of its own.

#include <stdexcept>

#include "app/critical_error_window.hpp"
#include "tk/interp.hpp"

int main(int, char** argv) {
  lumastra::tk::initialize(argv[0]);
  lumastra::show_critical_error(std::runtime_error("konfigürasyon okunamadı"));
}
