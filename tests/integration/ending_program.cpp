// A program that copies its argument, if it has one, with the clipboard facility and then
// ends through platform::end_process from a second thread while its first thread goes on
// with its own work, as the tray's quit item does.
#include <chrono>
#include <thread>

#include "base/process.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"

int main(int argc, char** argv) {
  lumastra::platform::X11Clipboard clipboard;
  if (argc > 1 && !clipboard.set_text(argv[1])) return 2;
  std::thread([] { lumastra::platform::end_process(0); }).detach();
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
