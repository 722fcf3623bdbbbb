// Capture of the whole 1920x1080 screen into a PNG file: ours next to scrot, maim,
// `import -window root` and flameshot, on the same screen, rounds alternating, medians.
// Ours is timed as the running program does it on Print Screen (its screen connection and
// shared segment already set up); as a process of its own too, for the record.
//
//   capture_png_bench            the comparison; prints its goal line
//   capture_png_bench --once F   one capture into F, as a process of its own

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/png.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "support/child.hpp"
#include "support/figures.hpp"

namespace {

using bench::Launch;
namespace fs = std::filesystem;

constexpr int kRounds = 11;
constexpr double kGoal = 0.5;
constexpr double kSizeGoal = 0.85;

void capture_into(lumastra::platform::X11ScreenCapture& screen, const fs::path& file) {
  const lumastra::image::Rgba shot = screen.capture();
  if (shot.width != 1920 || shot.height != 1080)
    throw std::runtime_error("the screen is " + std::to_string(shot.width) + "x" + std::to_string(shot.height));
  lumastra::image::write_screenshot_png(file, shot);
}

struct Peer {
  std::string name;
  Launch launch;
};

std::vector<Peer> peers(const fs::path& dir) {
  return {
      {"scrot", {{"scrot", "--overwrite", (dir / "scrot.png").string()}}},
      {"maim", {{"maim", (dir / "maim.png").string()}}},
      {"import", {{"import", "-window", "root", (dir / "import.png").string()}}},
      {"flameshot", {{"flameshot", "full", "--raw"}, {}, dir / "flameshot.png"}},
  };
}

// Each peer must have written a real PNG, or its time says nothing.
void check_outputs(const fs::path& dir) {
  for (const char* name : {"ours.png", "scrot.png", "maim.png", "import.png", "flameshot.png"}) {
    if (!fs::exists(dir / name) || fs::file_size(dir / name) < 1000)
      throw std::runtime_error(std::string(name) + " was not written");
  }
}

int compare(const std::string& self) {
  const bench::TempDir temp;
  const fs::path& dir = temp.path();
  lumastra::platform::X11ScreenCapture screen;
  capture_into(screen, dir / "ours.png");
  const std::vector<Peer> tools = peers(dir);
  for (const Peer& peer : tools) bench::run_measured(peer.launch);
  const Launch once{{self, "--once", (dir / "once.png").string()}};

  std::vector<double> ours;
  std::vector<double> ours_once;
  std::map<std::string, std::vector<double>> theirs;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate who goes first, so that nobody always meets a warmer machine.
    if (round % 2 == 0) ours.push_back(bench::seconds_of([&] { capture_into(screen, dir / "ours.png"); }));
    for (const Peer& peer : tools) theirs[peer.name].push_back(bench::run_measured(peer.launch).seconds);
    ours_once.push_back(bench::run_measured(once).seconds);
    if (round % 2 == 1) ours.push_back(bench::seconds_of([&] { capture_into(screen, dir / "ours.png"); }));
  }
  check_outputs(dir);

  std::string fastest;
  double fastest_time = 0;
  std::string peer_text;
  for (const Peer& peer : tools) {
    const double time = bench::median(theirs[peer.name]);
    if (fastest.empty() || time < fastest_time) {
      fastest = peer.name;
      fastest_time = time;
    }
    peer_text += (peer_text.empty() ? "" : ", ") + peer.name + " " + bench::ms(time);
  }
  const double ratio = bench::median(ours) / fastest_time;
  bench::report_goal("capture + PNG file 1920x1080",
                     bench::times(ratio) + " " + fastest + " (ours " + bench::ms(bench::median(ours)) +
                         " in the running program, " + bench::ms(bench::median(ours_once)) +
                         " as a process of its own; " + peer_text + "; medians of " +
                         std::to_string(kRounds) + ")",
                     "≤ " + bench::times(kGoal) + " the fastest peer", ratio <= kGoal);
  // What a slow uplink pays for: the bytes. Lossless is the unit tests' check.
  const double size_ratio =
      static_cast<double>(fs::file_size(dir / "ours.png")) / static_cast<double>(fs::file_size(dir / "scrot.png"));
  const double scrot_time_ratio = bench::median(ours) / bench::median(theirs["scrot"]);
  bench::report_goal("screenshot PNG size on the desktop picture",
                     bench::times(size_ratio) + " scrot's (ours " + std::to_string(fs::file_size(dir / "ours.png") / 1024) +
                         " KB, scrot " + std::to_string(fs::file_size(dir / "scrot.png") / 1024) +
                         " KB), capture + PNG " + bench::times(scrot_time_ratio) + " scrot's time",
                     "≤ " + bench::times(kSizeGoal) + " scrot's, time ≤ " + bench::times(kGoal) + " scrot's",
                     size_ratio <= kSizeGoal && scrot_time_ratio <= kGoal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--once") {
      lumastra::platform::X11ScreenCapture screen;
      capture_into(screen, argv[2]);
      return 0;
    }
    return compare(fs::read_symlink("/proc/self/exe").string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "capture_png_bench: %s\n", e.what());
    return 1;
  }
}
