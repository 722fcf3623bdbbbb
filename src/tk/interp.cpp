/*
 * Gives the Interp handle its behaviour over a shared InterpCore. create() builds a core whose
 * deleter is detail::retire and records a weak reference to it in a registry, from which all()
 * rebuilds handles for the cores still alive. Every call and call_list runs its words against the
 * root window "." and turns Tcl's result into text or a list. The desktop's scale is read once for
 * the process and shared by scale() and scaled().
 */
#include "tk/interp.hpp"

#include <cmath>
#include <optional>

#include "platform/desktop/desktop_metrics.hpp"
#include "tk/core.hpp"
#include "tk/widget.hpp"

namespace lumastra::tk {
namespace {

// Every interpreter made, so that all() can list them; the UI thread alone touches it.
std::vector<std::weak_ptr<detail::InterpCore>>& registry() {
  static std::vector<std::weak_ptr<detail::InterpCore>> interps;
  return interps;
}

}  // namespace

void initialize(const char* argv0) { detail::ensure_started(argv0); }

void set_window_class(std::string name) { detail::window_class() = std::move(name); }

double detail::scale_read_over(void* display) {
  // Computed on the first call only; later calls get the same value whatever display they pass,
  // and scale() passes none. A desktop of 144 DPI gives 1.5; no DPI gives 1.0.
  static const double factor = [display] {
    const std::optional<double> dpi = platform::desktop_dpi(display);
    return dpi ? *dpi / 96.0 : 1.0;
  }();
  return factor;
}

double scale() { return detail::scale_read_over(nullptr); }

// Rounds half away from zero: 10 pixels at a scale of 1.25 is 12.5, which becomes 13.
int scaled(Pixels length) { return static_cast<int>(std::lround(length.at_96_dpi * scale())); }

Interp Interp::create() {
  std::shared_ptr<detail::InterpCore> core(new detail::InterpCore(), &detail::retire);
  // Expired entries are dropped on each create, so the registry does not grow with every
  // interpreter made and deleted.
  std::erase_if(registry(), [](const auto& entry) { return entry.expired(); });
  registry().push_back(core);
  return Interp(std::move(core));
}

std::vector<Interp> Interp::all() {
  std::vector<Interp> live;
  for (const auto& entry : registry()) {
    // A core can outlive its root window while handles still hold it, so alive() is checked as
    // well as the lock.
    if (auto core = entry.lock(); core && core->alive()) {
      live.push_back(Interp(std::move(core)));
    }
  }
  return live;
}

bool Interp::alive() const { return core_ && core_->alive(); }

Widget Interp::root() const { return Widget(*this, "."); }

detail::InterpCore& Interp::core() const {
  if (!core_) {
    throw Error("no Tk interpreter");
  }
  return *core_;
}

std::string Interp::call(std::initializer_list<Word> words) const {
  return detail::text_of(core().call(".", words.begin(), words.size()).get());
}

std::string Interp::call(const std::vector<Word>& words) const {
  return detail::text_of(core().call(".", words.data(), words.size()).get());
}

std::vector<std::string> Interp::call_list(std::initializer_list<Word> words) const {
  return detail::list_of(core().raw(), core().call(".", words.begin(), words.size()));
}

std::vector<std::string> Interp::call_list(const std::vector<Word>& words) const {
  return detail::list_of(core().raw(), core().call(".", words.data(), words.size()));
}

void Interp::update() const { call({"update"}); }

void* Interp::display() const {
  // Once the root window is gone Tk_MainWindow gives null, and the display is then reported as
  // nullptr.
  const Tk_Window window = Tk_MainWindow(core().raw());
  return window != nullptr ? Tk_Display(window) : nullptr;
}

void Interp::update_idletasks() const { call({"update", "idletasks"}); }

}  // namespace lumastra::tk
