#include "drag_source.hpp"

#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> command_for(DragSource::Kind kind, const std::vector<std::string>& uris) {
  std::vector<std::string> argv =
      kind == DragSource::Kind::tk
          ? std::vector<std::string>{"wish", LUMASTRA_TEST_SUPPORT "/drag_source.tcl"}
          // Debian's own Python, which has the GTK bindings, whatever else is first on PATH.
          : std::vector<std::string>{"/usr/bin/python3", LUMASTRA_TEST_SUPPORT "/gtk_drag_source.py"};
  argv.insert(argv.end(), uris.begin(), uris.end());
  return argv;
}

void xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  run_command(argv);
}

void move_to(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

}  // namespace

DragSource::DragSource(Kind kind, const std::vector<std::string>& uris) : process_(command_for(kind, uris)) {
  const auto window = desktop::wait_for_window("lumastra-drag-source");
  if (!window) throw std::runtime_error("the drag source did not come up");
  window_ = *window;
}

// Both sources start a drag only once the pointer has moved a few pixels with the button down,
// and the target accepts a drop only after it has answered a position message.
void DragSource::drag_to(int x, int y) const {
  hold_over(x, y);
  release();
}

void DragSource::hold_over(int x, int y) const {
  const int from_x = window_.x + window_.width / 2;
  const int from_y = window_.y + window_.height / 2;
  move_to(from_x, from_y);
  xdotool({"mousedown", "1"});
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    move_to(from_x + (x - from_x) * step / kSteps, from_y + (y - from_y) * step / kSteps);
    std::this_thread::sleep_for(50ms);
  }
  // Time for the target to answer, however busy the machine.
  for (const int nudge : {1, 0, 1, 0}) {
    move_to(x + nudge, y);
    std::this_thread::sleep_for(250ms);
  }
}

void DragSource::release() const { xdotool({"mouseup", "1"}); }

void DragSource::vanish() const { ::kill(process_.pid(), SIGKILL); }

std::string file_uri(const std::filesystem::path& path) {
  std::string uri = "file://";
  for (const unsigned char c : path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}
