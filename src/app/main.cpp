#include <unistd.h>

#include "app/banner.hpp"
#include "app/critical_error_window.hpp"
#include "app/modern_image_uploader.hpp"
#include "platform/process.hpp"
#include "tk/interp.hpp"

namespace {

// Runs in signal context: constant text through write(2), then the end.
void on_interrupt(int) {
  static constexpr char lines[] =
      "\n⚠️ Uygulama kullanıcı tarafından durduruldu\nUygulama kapatılıyor...\n";
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, lines, sizeof lines - 1);
  ::_exit(0);
}

}  // namespace

int main(int, char** argv) {
  lumastra::platform::use_utf8_console();
  lumastra::platform::on_console_interrupt(on_interrupt);
  try {
    lumastra::tk::initialize(argv[0]);
    lumastra::print_banner();
    lumastra::ModernImageUploader app(lumastra::platform::native_facilities());
  } catch (const std::exception& failure) {
    lumastra::show_critical_error(failure);
  }
  return 0;
}
