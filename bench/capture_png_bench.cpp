// Capture of the whole 1920x1080 screen into a PNG file: ours next to scrot, maim,
// `import -window root` and flameshot, on the same screen, rounds alternating, medians.
// Ours is timed as the running program does it on Print Screen (its screen connection and
// shared segment already set up); as a process of its own too, for the record. Beside ours, the
// cores it kept busy (processor time over wall time): the encoder spreads its bands over every
// core, so the figure shows whether the machine gave it both. Two series run back to back.
//
//   capture_png_bench            the comparison; prints its goal line
//   capture_png_bench --once F   one capture into F, as a process of its own

#include <sys/resource.h>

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

// Seconds of processor time this process has used so far, on all its threads.
double processor_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One series of rounds: the medians of ours (wall and processor time), of ours as a process of
// its own and of each peer.
struct Pass {
  double ours = 0;
  double ours_cores = 0;
  double ours_once = 0;
  std::map<std::string, double> theirs;
  std::string fastest;

  double ratio() const { return ours / theirs.at(fastest); }
};

Pass measure_pass(lumastra::platform::X11ScreenCapture& screen, const std::vector<Peer>& tools, const Launch& once,
                  const fs::path& dir) {
  std::vector<double> ours;
  std::vector<double> cores;
  std::vector<double> ours_once;
  std::map<std::string, std::vector<double>> theirs;
  const auto capture_ours = [&] {
    const double processor = processor_seconds();
    const double wall = bench::seconds_of([&] { capture_into(screen, dir / "ours.png"); });
    ours.push_back(wall);
    cores.push_back((processor_seconds() - processor) / wall);
  };
  for (int round = 0; round < kRounds; ++round) {
    // Alternate who goes first, so that nobody always meets a warmer machine.
    if (round % 2 == 0) capture_ours();
    for (const Peer& peer : tools) theirs[peer.name].push_back(bench::run_measured(peer.launch).seconds);
    ours_once.push_back(bench::run_measured(once).seconds);
    if (round % 2 == 1) capture_ours();
  }
  Pass pass{bench::median(ours), bench::median(cores), bench::median(ours_once), {}, {}};
  for (const Peer& peer : tools) {
    pass.theirs[peer.name] = bench::median(theirs[peer.name]);
    if (pass.fastest.empty() || pass.theirs[peer.name] < pass.theirs[pass.fastest]) pass.fastest = peer.name;
  }
  return pass;
}

std::string cores(double count) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", count);
  return text;
}

std::string describe(const Pass& pass, const std::vector<Peer>& tools) {
  std::string text = bench::times(pass.ratio()) + " " + pass.fastest + " (ours " + bench::ms(pass.ours) + " on " +
                     cores(pass.ours_cores) + " cores in the running program, " +
                     bench::ms(pass.ours_once) + " as a process of its own";
  for (const Peer& peer : tools) text += ", " + peer.name + " " + bench::ms(pass.theirs.at(peer.name));
  return text + ")";
}

// Two series back to back, each of the medians of its rounds: the goal holds when it holds in
// both, so that a figure that moves with the machine's other work shows as it moves.
int compare(const std::string& self) {
  const bench::TempDir temp;
  const fs::path& dir = temp.path();
  lumastra::platform::X11ScreenCapture screen;
  capture_into(screen, dir / "ours.png");
  const std::vector<Peer> tools = peers(dir);
  for (const Peer& peer : tools) bench::run_measured(peer.launch);
  const Launch once{{self, "--once", (dir / "once.png").string()}};

  const Pass first = measure_pass(screen, tools, once, dir);
  const std::string first_load = bench::load_average();
  const Pass second = measure_pass(screen, tools, once, dir);
  check_outputs(dir);

  bench::report_goal("capture + PNG file 1920x1080",
                     "run 1 " + describe(first, tools) + ", load " + first_load + "; run 2 " + describe(second, tools) +
                         "; medians of " + std::to_string(kRounds),
                     "≤ " + bench::times(kGoal) + " the fastest peer in both runs",
                     first.ratio() <= kGoal && second.ratio() <= kGoal);
  // What a slow uplink pays for: the bytes. Lossless is the unit tests' check.
  const double size_ratio =
      static_cast<double>(fs::file_size(dir / "ours.png")) / static_cast<double>(fs::file_size(dir / "scrot.png"));
  const double scrot_time_ratio = second.ours / second.theirs.at("scrot");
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
