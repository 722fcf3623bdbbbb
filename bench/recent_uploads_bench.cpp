// The recent uploads window opening with a full history of 500 uploads, in the program's own
// process as the tray's command opens it: from the ask to the first row mapped, reading the
// history file included. The newest uploads have local copies of 1600x900 pictures, so the
// previews of the rows in view are made too, after the window has opened. Median of the
// openings after one unmeasured warm-up.
//
//   recent_uploads_bench

#include <clocale>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/modern_image_uploader.hpp"
#include "history/history_text.hpp"
#include "image/png.hpp"
#include "support/figures.hpp"
#include "support/quiet_stdout.hpp"
#include "tk/loop.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 15;
constexpr double kGoal = 0.2;

void write_history(const fs::path& folder) {
  std::vector<lumastra::UploadRecord> records;
  for (int i = 0; i < 500; ++i) {
    const std::string server = "tatil_fotografi_" + std::to_string(i) + "_20261214_213005_123.png";
    const fs::path copy = folder / "uploads" / server;
    if (i >= 488) lumastra::image::write_screenshot_png(copy, lumastra::image::blank(1600, 900, {200, 120, 40}));
    records.push_back({"https://korvelle.net/uploads/" + server, server, "tatil fotoğrafı " + std::to_string(i) + ".png",
                       "2026-12-14T21:30:05", lumastra::UploadFlow::bulk, copy});
  }
  std::ofstream(folder / "upload_history.json") << lumastra::history_text(records);
}

void serve_briefly() {
  lumastra::tk::after(2ms, [] { lumastra::tk::request_end(); });
  lumastra::tk::run_loop();
}

lumastra::tk::Widget recent_window(const lumastra::ModernImageUploader& app) {
  // The program's windows carry its own class, not Toplevel.
  for (const lumastra::tk::Widget& child : app.root().root().children())
    if (child.winfo("toplevel") == child.path() && child.run({"wm", "title", child}) == "📋 Son Yüklemeler") return child;
  return {};
}

double open_once(lumastra::ModernImageUploader& app) {
  const auto begin = bench::Clock::now();
  app.tray().show_recent_uploads();
  const lumastra::tk::Widget window = recent_window(app);
  if (window.empty()) throw std::runtime_error("the recent uploads window did not open");
  const lumastra::tk::Widget first_row =
      window.child("main_frame").child("list_frame").child("list_canvas").child("row_0");
  while (!first_row.exists() || first_row.winfo("viewable") != "1") {
    if (bench::seconds_since(begin) > 10) throw std::runtime_error("no row came into view");
    serve_briefly();
  }
  const double seconds = bench::seconds_since(begin);
  // The previews of the rows in view, before the window goes.
  for (int i = 0; i < 100; ++i) serve_briefly();
  window.destroy();
  return seconds;
}

}  // namespace

int main(int, char** argv) {
  try {
    std::setlocale(LC_ALL, "C.UTF-8");
    const bench::TempDir temp;
    fs::create_directories(temp.path() / "uploads");
    write_history(temp.path());
    fs::current_path(temp.path());
    lumastra::tk::initialize(argv[0]);
    lumastra::AppOptions options;
    options.upload_dir = temp.path() / "uploads";
    // Start-up runs as usual; the loop is served by the bench.
    std::vector<double> times;
    {
      const bench::QuietStdout quiet;
      lumastra::ModernImageUploader app({}, options);
      open_once(app);
      for (int round = 0; round < kRounds; ++round) times.push_back(open_once(app));
    }
    const double median = bench::median(times);
    bench::report_goal("recent uploads window with 500 uploads, open", bench::ms(median) + " (median of " + std::to_string(kRounds) + ")",
                       "≤ " + bench::ms(kGoal), median <= kGoal);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "recent_uploads_bench: %s\n", e.what());
    return 1;
  }
}
