// Watches a window as Windows judges it while its program works: every 100 ms, whether
// IsHungAppWindow counts it hung, and how long it took to answer a message (WM_NULL).
//   hung_window_probe TITLE SECONDS
// Prints "samples N hung M longest_answer_ms L" after SECONDS; ends with status 2 when no
// window has that title.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hung_window_probe TITLE SECONDS" << std::endl;
    return 2;
  }
  const HWND window = ::FindWindowA(nullptr, argv[1]);
  if (window == nullptr) {
    std::cerr << "no window titled " << argv[1] << std::endl;
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  int samples = 0;
  int hung = 0;
  Clock::duration longest{};
  while (Clock::now() < end) {
    if (::IsHungAppWindow(window)) ++hung;
    const auto asked = Clock::now();
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
    longest = std::max(longest, Clock::now() - asked);
    ++samples;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::cout << "samples " << samples << " hung " << hung << " longest_answer_ms "
            << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << std::endl;
  return 0;
}
