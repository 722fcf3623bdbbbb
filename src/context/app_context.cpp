#include "context/app_context.hpp"

#include <vector>

namespace lumastra {

AppContext::AppContext(platform::Facilities facilities_in, std::filesystem::path upload_dir_in,
                       UploadOptions upload_options_in, Delays delays_in)
    : delays(delays_in),
      ui(delays.hand_over),
      facilities(std::move(facilities_in)),
      upload_dir(std::move(upload_dir_in)),
      upload_options(upload_options_in) {}

tk::Interp AppContext::any_live_window() const {
  if (root.alive()) return root;
  const std::vector<tk::Interp> live = tk::Interp::all();
  if (live.empty()) throw tk::Error("no window to show a message in");
  return live.front();
}

// A capture in flight on the hotkey thread still uses the screen, the clipboard and the
// notifier: the hotkey's thread is joined before they go.
void AppContext::stop_facilities() {
  facilities.hotkey.reset();
  facilities.screen_capture.reset();
  facilities = {};
}

}  // namespace lumastra
