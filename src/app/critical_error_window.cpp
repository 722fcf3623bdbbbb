/*
 * Shows a start-up failure in a red window run by a toolkit interpreter of its own. The window
 * gives the message, a button that opens the diagnostic report and a close button that ends the
 * event loop. The failure is logged before any window is made, so it is on record even when the
 * window itself fails.
 */
#include "app/critical_error_window.hpp"

#include <string>

#include "app/centred_geometry.hpp"
#include "app/wait_loop.hpp"
#include "app/window_class.hpp"
#include "base/process.hpp"
#include "log/log.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"
#include "tk/widget.hpp"

namespace lumastra {

using namespace tk::literals;
namespace {

// Each press opens a new toplevel. The text is disabled only after all three inserts, so the
// report shows but cannot be edited.
void show_details(const tk::Widget& owner, const std::string& message, const std::string& report) {
  const tk::Widget details = owner.toplevel("", {{"-bg", "#ffffff"}});
  details.title("Hata Detayları");
  details.geometry(600_px, 400_px);
  const tk::Widget text = details.text("text", {{"-font", {"Consolas", 10}}, {"-bg", "#f8f9fa"}})
                              .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 10_px}, {"-pady", 10_px}});
  text.call({"insert", "end", "Hata: " + message + "\n\n"});
  text.call({"insert", "end", "Traceback:\n"});
  text.call({"insert", "end", report});
  text.configure({{"-state", "disabled"}});
}

void run_window(const std::string& message, const std::string& report) {
  tk::set_window_class(kWindowClass);
  const tk::Interp interp = tk::Interp::create();
  const tk::Widget window = interp.root();
  window.title("Kritik Hata");
  window.geometry(500_px, 300_px);
  window.configure({{"-bg", "#dc3545"}});
  // The plain geometry call above gives the size; this one places the window centred once pending
  // layout is done.
  set_centred_geometry(window, 500_px, 300_px);

  window.label("title", {{"-text", "❌ Kritik Hata"}, {"-font", {"Segoe UI", 18, "bold"}}, {"-bg", "#dc3545"}, {"-fg", "white"}})
      .pack({{"-pady", 20_px}});
  window.label("message", {{"-text", "Uygulama başlatılamadı:\n" + message}, {"-font", {"Segoe UI", 12}}, {"-bg", "#dc3545"}, {"-fg", "white"}})
      .pack({{"-pady", 20_px}});
  window.button("details", {{"-text", "Hata Detayları"}, {"-font", {"Segoe UI", 10, "bold"}}, {"-bg", "#ffc107"}, {"-fg", "#212529"},
                            {"-relief", "flat"}, {"-bd", 0}, {"-padx", 20_px}, {"-pady", 10_px},
                            {"-command", [window, message, report] { show_details(window, message, report); }}})
      .pack({{"-pady", {0_px, 10_px}}});
  window.button("close", {{"-text", "Kapat"}, {"-font", {"Segoe UI", 12, "bold"}}, {"-bg", "white"}, {"-fg", "#dc3545"},
                          {"-relief", "flat"}, {"-bd", 0}, {"-padx", 30_px}, {"-pady", 15_px},
                          {"-command", [] { tk::request_end(); }}})
      .pack({{"-pady", 10_px}});
  tk::run_loop();
}

}  // namespace

void show_critical_error(const std::exception& failure) {
  const std::string message = failure.what();
  const std::string report = diagnostic_report(failure, "start-up");
  log_line("Kritik hata: " + message);
  log_report(failure, "start-up");
  // Any std::exception from building or running the window lands here instead of escaping a
  // function that must not return.
  try {
    run_window(message, report);
  } catch (const std::exception& e) {
    log_line(std::string("Fallback error window da oluşturulamadı: ") + e.what());
    log_line("Uygulama kritik hata durumunda bekliyor...");
    wait_forever("Bekleniyor...");
  }
  // Reached once the loop returns, so even a clean close reports status 1.
  platform::end_process_now(1);
}

}  // namespace lumastra
