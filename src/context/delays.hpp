#pragma once

#include <chrono>

namespace lumastra {

// The fixed delays that sequence the program, as its users meet them. A test that is not about
// a delay shortens it, so that it does not pay for it.
struct Delays {
  // From the start of the event loop to the Print Screen listener and the single-instance service.
  std::chrono::milliseconds hotkey_start{1000};
  // How long start-up waits for the tray icon before the main window comes up without it.
  std::chrono::milliseconds tray_wait{1000};
  // From a tray command's or a Print Screen result's arrival on the UI thread to its run.
  std::chrono::milliseconds hand_over{100};
  // For the tray menu to leave the screen before the tray's capture command reads it.
  std::chrono::milliseconds tray_capture_pause{500};
  // How long the bulk progress window stays after the last file.
  std::chrono::milliseconds progress_close{2000};
};

// The delays cut short, for a run whose user is a test that is not about them. The tray wait
// stays: it ends as soon as the icon is made.
inline Delays quick_delays() {
  Delays delays;
  delays.hotkey_start = std::chrono::milliseconds(0);
  delays.hand_over = std::chrono::milliseconds(0);
  delays.tray_capture_pause = std::chrono::milliseconds(0);
  delays.progress_close = std::chrono::milliseconds(0);
  return delays;
}

}  // namespace lumastra
