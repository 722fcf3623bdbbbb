// Start to main window mapped, as installed: our program next to a bare `wish` window, timed the
// same way for both from the moment the process is started to the moment the bench's own X
// client sees the titled window mapped. Ours runs from a copy of the binary in a folder of its
// own with the delivered logo.png and icon.ico beside it, as every installation has them, so
// that its uploads folder lands there, with the default configuration; a status notifier
// watcher of the bench's own stands for the panel, so the tray icon registers as on a desktop. Each process is ended by its
// PID after the round; rounds alternate who goes first; one unmeasured warm-up each.
//
//   start_window_bench LUMASTRA ASSETS_DIR

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "support/child.hpp"
#include "support/figures.hpp"
#include "support/map_watch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 21;
constexpr double kGoal = 1.3;

struct Contender {
  bench::Launch launch;
  std::string title;
};

double time_to_map(bench::MapWatch& watch, const Contender& contender) {
  watch.clear();
  const auto begin = bench::Clock::now();
  const pid_t pid = bench::start(contender.launch);
  try {
    const auto mapped = watch.wait_for_map(contender.title, begin + 30s);
    end_process(pid);
    return std::chrono::duration<double>(mapped - begin).count();
  } catch (...) {
    end_process(pid);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  pid_t watcher = -1;
  try {
    if (argc != 3) throw std::invalid_argument("usage: start_window_bench LUMASTRA ASSETS_DIR");
    const bench::TempDir temp;
    const fs::path program = temp.path() / "lumastra";
    fs::copy_file(argv[1], program);
    for (const char* asset : {"logo.png", "icon.ico"}) fs::copy_file(fs::path(argv[2]) / asset, temp.path() / asset);
    watcher = bench::start({{"status-notifier-watcher"}});
    const fs::path script = temp.path() / "bare.tcl";
    std::ofstream(script) << "wm title . wish-bench\nwm geometry . 380x320\n";
    const Contender ours{{{program.string()}, temp.path(), temp.path() / "lumastra.out"}, "Korvelle Uploader"};
    const Contender wish{{{"wish", script.string()}}, "wish-bench"};

    bench::MapWatch watch;
    time_to_map(watch, ours);
    time_to_map(watch, wish);
    std::vector<double> ours_times;
    std::vector<double> wish_times;
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) ours_times.push_back(time_to_map(watch, ours));
      wish_times.push_back(time_to_map(watch, wish));
      if (round % 2 == 1) ours_times.push_back(time_to_map(watch, ours));
    }
    end_process(watcher);
    const double ratio = bench::median(ours_times) / bench::median(wish_times);
    bench::report_goal("start to main window mapped, as installed",
                       bench::times(ratio) + " wish (ours " + bench::ms(bench::median(ours_times)) + ", wish " +
                           bench::ms(bench::median(wish_times)) + "; medians of " + std::to_string(kRounds) + ")",
                       "≤ " + bench::times(kGoal) + " a bare wish window", ratio <= kGoal);
    return 0;
  } catch (const std::exception& e) {
    end_process(watcher);
    std::fprintf(stderr, "start_window_bench: %s\n", e.what());
    return 1;
  }
}
