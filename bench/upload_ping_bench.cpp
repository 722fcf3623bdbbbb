// How long the main window leaves the window manager waiting while a 10 MB picture goes up a
// home uplink (bench/support/shaped_link.hpp: 5 Mbit/s, 20 ms each way) through "📤 Tek Resim":
// a _NET_WM_PING every 100 ms to the main window of the real Release program, each answer timed
// (the tests' ResponsivenessProbe), from the file dialog's answer through the upload, its end and
// the result window's opening, until its preview is made. The dialog is driven as a user would:
// a click on the drop area, the file's path typed, Return.
//
//   upload_ping_bench LUMASTRA
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "image/png.hpp"
#include "responsiveness_probe.hpp"
#include "support/child.hpp"
#include "support/figures.hpp"
#include "support/map_watch.hpp"
#include "support/program_folder.hpp"
#include "support/shaped_link.hpp"
#include "test_image_host.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kOneWay = 20ms;
constexpr int kRateMbit = 5;
constexpr std::size_t kBytes = 10'000'000;
constexpr auto kGoal = 50ms;
// What the preview of a 24-megapixel picture takes at most on a busy machine of this kind.
constexpr auto kPreviewTime = 3s;
constexpr char kMainTitle[] = "Korvelle Uploader";

// A 24-megapixel PNG about `bytes` long, under the program's 10 MiB limit: noise at its top,
// one colour below; its preview decodes every row. The encoder's filters make random bytes
// about 16 % longer.
fs::path large_picture(const fs::path& dir, std::size_t bytes) {
  const int width = 6000;
  lumastra::image::Rgba picture = lumastra::image::blank(width, 4000, {40, 90, 160});
  std::mt19937 random(1);
  const std::size_t noisy = bytes * 100 / 116 / 3 * 4;
  for (std::size_t i = 0; i < noisy; ++i)
    if (i % 4 != 3) picture.pixels[i] = static_cast<std::uint8_t>(random());
  const std::vector<std::uint8_t> png = lumastra::image::encode_png(picture);
  const fs::path path = dir / "buyuk_resim.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return path;
}

std::string command_output(const std::vector<std::string>& argv) {
  const CommandResult result = run_command(argv);
  if (result.exit_code != 0) throw std::runtime_error(argv.at(0) + " " + argv.at(1) + " failed");
  return result.output;
}

void xdotool(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), words.begin(), words.end());
  command_output(argv);
}

}  // namespace

int main(int argc, char** argv) {
  pid_t app = -1;
  try {
    if (argc != 2) throw std::invalid_argument("usage: upload_ping_bench LUMASTRA");
    bench::ShapedLink link(kOneWay);
    std::optional<TestImageHost> host;
    link.inside([&] { host.emplace(); });
    link.relay_to(host->port());
    link.set_rate(kRateMbit);
    const std::string base_url = "https://127.0.0.1:" + std::to_string(link.port());
    const bench::TempDir temp;
    const fs::path picture = large_picture(temp.path(), kBytes);
    const fs::path program = temp.path() / "lumastra";
    fs::copy_file(argv[1], program);
    bench::write_config(temp.path(), base_url);
    const fs::path output = temp.path() / "lumastra.out";
    bench::MapWatch watch;
    app = bench::start({{program.string()}, temp.path(), output, {"SSL_CERT_FILE=" + host->ca_file()}});
    watch.wait_for_map(kMainTitle, bench::Clock::now() + 30s);
    bench::wait_for_output(output, "Print Screen tuş dinleyicisi aktif");
    const std::string window = command_output({"xdotool", "search", "--name", std::string("^") + kMainTitle + "$"});
    const std::string main_window = window.substr(0, window.find('\n'));

    // The drop area fills the middle of the window; a click on it opens the file dialog.
    xdotool({"mousemove", "--window", main_window, "190", "170", "click", "1"});
    watch.wait_for_map("Resim dosyası seçin", bench::Clock::now() + 30s);
    // The dialog puts the focus in its file name field once it is drawn.
    std::this_thread::sleep_for(500ms);
    xdotool({"type", "--delay", "5", picture.string()});
    ResponsivenessProbe probe(std::stoull(main_window), std::stoull(main_window));
    xdotool({"key", "Return"});
    watch.wait_for_map("✅ Resim Yüklendi", bench::Clock::now() + 120s);
    std::this_thread::sleep_for(kPreviewTime);
    const ResponsivenessProbe::Findings seen = probe.stop();
    end_process(app);
    app = -1;
    if (host->requests().empty() || host->requests().back()["file"]["size"].get<std::size_t>() < kBytes * 9 / 10)
      throw std::runtime_error("the host did not receive the picture");

    const auto longest = seen.longest_wait;
    bench::report_goal("longest wait of a _NET_WM_PING during a 10 MB single upload over 5 Mbit/s, 40 ms RTT",
                       std::to_string(longest.count()) + " ms (" + std::to_string(seen.pings) + " pings, " +
                           std::to_string(seen.answers) + " answered, through the result window's preview)",
                       "≤ " + std::to_string(kGoal.count()) + " ms", longest <= kGoal);
    return 0;
  } catch (const std::exception& e) {
    end_process(app);
    std::fprintf(stderr, "upload_ping_bench: %s\n", e.what());
    return 1;
  }
}
