#include <cstdlib>
#include <string_view>
#include <utility>

#include "app/banner.hpp"
#include "app/critical_error_window.hpp"
#include "app/modern_image_uploader.hpp"
#include "base/console.hpp"
#include "base/process.hpp"
#include "platform/desktop/toolkit_setup.hpp"
#include "tk/interp.hpp"

namespace {

// Runs in signal context: constant text written unbuffered, then the end, which first hands
// the clipboard's text to a clipboard manager.
void on_interrupt(int) {
  static constexpr std::string_view lines = "\n⚠️ Uygulama kullanıcı tarafından durduruldu\nUygulama kapatılıyor...\n";
  lumastra::platform::write_output_from_signal(lines);
  lumastra::platform::end_process_on_interrupt(0);
}

// A test that starts the program as a process and is not about its delays cuts them short.
lumastra::Delays delays_from_environment() {
  const char* quick = std::getenv("LUMASTRA_QUICK_DELAYS");
  return quick && std::string_view(quick) == "1" ? lumastra::quick_delays() : lumastra::Delays{};
}

}  // namespace

int main(int argc, char** argv) {
  lumastra::platform::use_utf8_console();
  lumastra::platform::on_console_interrupt(on_interrupt);
  lumastra::platform::require_toolkit_library();
  try {
    lumastra::platform::Facilities facilities = lumastra::platform::native_facilities();
    // A later start hands over to the running program, before the toolkit starts.
    if (facilities.single_instance && !facilities.single_instance->claim()) return 0;
    lumastra::tk::initialize(argv[0]);
    lumastra::print_banner();
    lumastra::AppOptions options;
    options.arguments.assign(argv, argv + argc);
    options.delays = delays_from_environment();
    lumastra::ModernImageUploader app(std::move(facilities), std::move(options));
    app.run();
  } catch (const std::exception& failure) {
    lumastra::show_critical_error(failure);
  }
  return 0;
}
