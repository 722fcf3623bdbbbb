#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// What a user meets of a window while it works: the window manager's _NET_WM_PING sent to it
// at a steady pace, each answer timed, and the pixels of one of its parts (a footer, a bar)
// sampled at the same pace, each change counted. Runs on a thread and a display connection of
// its own, so the program's UI thread may be the test's.
class ResponsivenessProbe {
 public:
  struct Findings {
    std::size_t pings = 0;
    std::size_t answers = 0;
    // The longest any ping waited: for its answer, or until the probe ended for one never answered.
    std::chrono::milliseconds longest_wait{0};
    // How often the sampled part looked different from the sample before.
    std::size_t changes = 0;
  };

  // `toolkit_window` is a top-level's own X window (Tk's `winfo id`); the probe pings the window
  // manager's client window around it. `sampled` is the X window whose pixels are watched.
  ResponsivenessProbe(std::uint64_t toolkit_window, std::uint64_t sampled,
                      std::chrono::milliseconds every = std::chrono::milliseconds(100));
  ~ResponsivenessProbe();
  ResponsivenessProbe(const ResponsivenessProbe&) = delete;
  ResponsivenessProbe& operator=(const ResponsivenessProbe&) = delete;

  Findings stop();
  // The sampled part's changes so far.
  std::size_t changes() const { return changes_; }

 private:
  void run(std::uint64_t toolkit_window, std::uint64_t sampled, std::chrono::milliseconds every);

  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> changes_{0};
  Findings findings_;
  std::thread thread_;
};
