// The preview of a 24-megapixel JPEG fitted into 200x150: ours next to vipsthumbnail and
// ImageMagick's `convert -thumbnail`, each a process of its own started afresh, rounds
// alternating, medians of wall time and of peak resident memory (from wait4). Then the peak
// and what stays resident after the preview of pictures no decoder shrinks while reading: a
// 10000x10000 GIF of 68 KB and the photo saved as a progressive JPEG.
//
//   preview_bench PHOTO                the comparison; prints its goal lines
//   preview_bench --once PHOTO         one preview of ours, as a process of its own
//   preview_bench --held PICTURE       one preview (or its refusal), then the resident kB

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_text.hpp"
#include "image/open.hpp"
#include "support/child.hpp"
#include "support/figures.hpp"
#include "uniform_gif.hpp"

namespace {

using bench::Launch;
namespace fs = std::filesystem;

constexpr int kRounds = 9;
constexpr double kTimeGoal = 1.2;
constexpr double kMemoryGoalMb = 60;
constexpr double kHostileMemoryGoalMb = 64;
constexpr int kHostileRounds = 3;

struct Contender {
  std::string name;
  Launch launch;
};

// ImageMagick by its own path: a wrapper of the same name elsewhere on PATH would be timed too.
std::vector<Contender> contenders(const std::string& self, const fs::path& photo, const fs::path& dir) {
  return {
      {"ours", {{self, "--once", photo.string()}}},
      {"vipsthumbnail", {{"vipsthumbnail", photo.string(), "--size", "200x150", "-o", (dir / "vips.png").string()}}},
      {"convert", {{"/usr/bin/convert", photo.string(), "-thumbnail", "200x150", (dir / "convert.png").string()}}},
  };
}

double mb(double kb) { return kb / 1024; }

// Peak and held resident memory of a process that makes one preview of `picture`: medians.
void report_hostile(const std::string& self, const std::string& what, const fs::path& picture, const fs::path& dir) {
  std::vector<double> peak_kb;
  std::vector<double> held_kb;
  for (int round = 0; round < kHostileRounds; ++round) {
    const fs::path held = dir / "held.txt";
    const bench::Ended ended = bench::run_measured(Launch({self, "--held", picture.string()}, {}, held));
    peak_kb.push_back(static_cast<double>(ended.max_rss_kb));
    held_kb.push_back(std::stod(read_file(held)));
  }
  char text[160];
  std::snprintf(text, sizeof text, "%.1f MB, %.1f MB held after it (medians of %d)", mb(bench::median(peak_kb)),
                mb(bench::median(held_kb)), kHostileRounds);
  char goal[32];
  std::snprintf(goal, sizeof goal, "≤ %.0f MB", kHostileMemoryGoalMb);
  bench::report_goal("preview of " + what + ", peak RSS", text, goal, mb(bench::median(peak_kb)) <= kHostileMemoryGoalMb);
}

void compare_hostile(const std::string& self, const fs::path& photo, const fs::path& dir) {
  const fs::path gif = dir / "big.gif";
  std::ofstream(gif, std::ios::binary) << uniform_gif(10000, 10000);
  report_hostile(self, "a 10000x10000 GIF", gif, dir);
  const fs::path progressive = dir / "progressive.jpg";
  bench::run_measured(Launch({"vips", "copy", photo.string(), progressive.string() + "[interlace]"}));
  report_hostile(self, "a 24 MP progressive JPEG", progressive, dir);
}

// What the process holds once the preview is made or refused, as the program goes on after it.
int held_after_preview(const fs::path& picture) {
  try {
    lumastra::image::thumbnail_file(picture, 200, 150);
  } catch (const std::exception&) {
    // Refused: the program shows its placeholder.
  }
  std::printf("%ld\n", bench::status_field("/proc/self/status", "VmRSS").value_or(-1));
  return 0;
}

int compare(const std::string& self, const fs::path& photo) {
  const bench::TempDir temp;
  const std::vector<Contender> all = contenders(self, photo, temp.path());
  for (const Contender& contender : all) bench::run_measured(contender.launch);
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, std::vector<double>> peak_kb;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Contender& contender = all[(i + static_cast<std::size_t>(round)) % all.size()];
      const bench::Ended ended = bench::run_measured(contender.launch);
      seconds[contender.name].push_back(ended.seconds);
      peak_kb[contender.name].push_back(static_cast<double>(ended.max_rss_kb));
    }
  }
  const auto time = [&](const std::string& name) { return bench::median(seconds[name]); };
  const auto peak = [&](const std::string& name) { return mb(bench::median(peak_kb[name])); };
  char text[256];
  const double ratio = time("ours") / time("vipsthumbnail");
  std::snprintf(text, sizeof text, "%s vipsthumbnail (ours %s, vipsthumbnail %s, convert %s; medians of %d)",
                bench::times(ratio).c_str(), bench::ms(time("ours")).c_str(), bench::ms(time("vipsthumbnail")).c_str(),
                bench::ms(time("convert")).c_str(), kRounds);
  bench::report_goal("preview of a 24 MP JPEG, time", text, "≤ " + bench::times(kTimeGoal) + " vipsthumbnail",
                     ratio <= kTimeGoal);
  std::snprintf(text, sizeof text, "%.1f MB (vipsthumbnail %.1f MB, convert %.1f MB)", peak("ours"),
                peak("vipsthumbnail"), peak("convert"));
  char goal[32];
  std::snprintf(goal, sizeof goal, "≤ %.0f MB", kMemoryGoalMb);
  bench::report_goal("preview of a 24 MP JPEG, peak RSS", text, goal, peak("ours") <= kMemoryGoalMb);
  compare_hostile(self, photo, temp.path());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--once") {
      const lumastra::image::Rgba preview = lumastra::image::thumbnail_file(argv[2], 200, 150);
      return preview.width == 200 || preview.height == 150 ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--held") return held_after_preview(argv[2]);
    if (argc != 2) throw std::invalid_argument("usage: preview_bench PHOTO");
    return compare(fs::read_symlink("/proc/self/exe").string(), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preview_bench: %s\n", e.what());
    return 1;
  }
}
