// Print Screen to the link on the clipboard, with the real program: the Release build runs from
// a copy in a folder of its own, configured for the test image host on 127.0.0.1; each round
// the bench owns the clipboard with a marker, presses Print with xdotool, and stops the clock
// when another client has taken the clipboard and it holds the link. The bench's own X client
// sees the change of owner as an event, so no polling interval adds to the figure. One
// unmeasured warm-up round; the screenshot result windows are closed between rounds.
//
//   print_screen_bench LUMASTRA

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "file_text.hpp"
#include "support/child.hpp"
#include "support/clipboard_probe.hpp"
#include "support/figures.hpp"
#include "test_image_host.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 15;
constexpr double kGoalSeconds = 0.150;
constexpr char kListening[] = "Print Screen tuş dinleyicisi aktif";
constexpr char kResultTitle[] = "Ekran Görüntüsü Yüklendi";

void write_config(const fs::path& dir, const TestImageHost& host) {
  std::ofstream(dir / "korvelle_config.json") << R"({
  "server_url": ")" << host.base_url() << R"(",
  "upload_path": "/uploads/",
  "upload_endpoint": ")" << host.upload_endpoint() << R"(",
  "max_file_size": 10485760,
  "allowed_extensions": [".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"],
  "auto_copy_link": true,
  "auto_startup": false,
  "app_name": "Korvelle Uploader",
  "version": "1.0.0"
}
)";
}

void wait_for_output(const fs::path& output, const std::string& text) {
  const auto deadline = bench::Clock::now() + 30s;
  while (read_file(output).find(text) == std::string::npos) {
    if (bench::Clock::now() > deadline) throw std::runtime_error("the program did not print '" + text + "'");
    std::this_thread::sleep_for(10ms);
  }
}

// wmctrl closes one window whose title holds the text per call, and fails once none is left.
void close_result_windows() {
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 20; ++i) {
    const pid_t pid = bench::start({{"wmctrl", "-c", kResultTitle}});
    if (bench::wait_for_exit(pid, 5s) != 0) return;
  }
}

// Seconds from the key press to the link on the clipboard.
double one_round(bench::ClipboardProbe& clipboard, const std::string& link_prefix, int round) {
  clipboard.take("lumastra-bench-marker-" + std::to_string(round));
  const auto begin = bench::Clock::now();
  const pid_t press = bench::start({{"xdotool", "key", "Print"}});
  const auto deadline = begin + 20s;
  if (!clipboard.wait_until_taken(deadline)) {
    end_process(press);
    throw std::runtime_error("nobody took the clipboard after Print");
  }
  const std::optional<std::string> text = clipboard.read(deadline);
  const double seconds = bench::seconds_since(begin);
  bench::wait_for_exit(press, 10s);
  if (!text || !text->starts_with(link_prefix))
    throw std::runtime_error("the clipboard holds '" + text.value_or("nothing") + "', not a link");
  close_result_windows();
  return seconds;
}

// p-th percentile by nearest rank.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(p / 100 * static_cast<double>(values.size() - 1) + 0.5);
  return values[rank];
}

}  // namespace

int main(int argc, char** argv) {
  pid_t app = -1;
  try {
    if (argc != 2) throw std::invalid_argument("usage: print_screen_bench LUMASTRA");
    TestImageHost host;
    const bench::TempDir temp;
    const fs::path program = temp.path() / "lumastra";
    fs::copy_file(argv[1], program);
    write_config(temp.path(), host);
    const fs::path output = temp.path() / "lumastra.out";
    app = bench::start({{program.string()}, temp.path(), output, {"SSL_CERT_FILE=" + host.ca_file()}});
    wait_for_output(output, kListening);

    bench::ClipboardProbe clipboard;
    const std::string link_prefix = host.base_url() + "/uploads/screenshot_";
    const double first = one_round(clipboard, link_prefix, 0);
    std::vector<double> times;
    for (int round = 1; round <= kRounds; ++round) times.push_back(one_round(clipboard, link_prefix, round));
    end_process(app);
    app = -1;

    const double p50 = bench::median(times);
    bench::report_goal("Print Screen to link on the clipboard, p50",
                       bench::ms(p50) + " (p90 " + bench::ms(percentile(times, 90)) + ", first press " +
                           bench::ms(first) + "; " + std::to_string(kRounds) + " presses)",
                       "≤ " + bench::ms(kGoalSeconds), p50 <= kGoalSeconds);
    return 0;
  } catch (const std::exception& e) {
    end_process(app);
    std::fprintf(stderr, "print_screen_bench: %s\n", e.what());
    return 1;
  }
}
