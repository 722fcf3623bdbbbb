// Print Screen to the link on the clipboard over a home or office uplink, against the peer
// pipeline a user could script: scrot writing the file, then curl -F posting it. Both reach the
// test image host over the same shaped link (bench/support/shaped_link.hpp: a rate, and 20 ms
// each way). Ours is the real Release program in a folder of its own: each round the bench owns
// the clipboard with a marker, presses Print with xdotool and stops the clock when another client
// has taken the clipboard and it holds the link (an event of the bench's own X client, no
// polling). The peer's clock runs from its start to its end. Rounds alternate who goes first;
// one unmeasured warm-up each; medians of the rounds at each rate.
//
//   print_screen_bench LUMASTRA
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "support/child.hpp"
#include "support/clipboard_probe.hpp"
#include "support/figures.hpp"
#include "support/program_folder.hpp"
#include "support/shaped_link.hpp"
#include "test_image_host.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 11;
constexpr double kGoal = 0.75;
constexpr auto kOneWay = 20ms;
constexpr char kListening[] = "Print Screen tuş dinleyicisi aktif";
constexpr char kResultTitle[] = "Ekran Görüntüsü Yüklendi";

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
  // Past the relay's idle drop: the next press opens a connection of its own, as a user's would.
  std::this_thread::sleep_for(bench::ShapedLink::kIdleDrop + 200ms);
  return seconds;
}

// scrot, then curl -F over the same link; the file name is the one our program would send.
bench::Launch peer_pipeline(const fs::path& dir, const std::string& base_url, const std::string& ca_file) {
  return {{"sh", "-c",
           "scrot --overwrite \"$1\" && exec curl --silent --show-error --fail --output /dev/null "
           "--cacert \"$2\" -F upload_type=desktop_app -F \"image=@$1;type=image/png\" \"$3/upload.php\"",
           "peer", (dir / "screenshot_peer.png").string(), ca_file, base_url}};
}

struct Rate {
  int mbit;
  std::vector<double> ours;
  std::vector<double> peer;
};

void report(const Rate& rate) {
  const double ours = bench::median(rate.ours);
  const double peer = bench::median(rate.peer);
  const double ratio = ours / peer;
  bench::report_goal("Print Screen to link over " + std::to_string(rate.mbit) + " Mbit/s up, 40 ms RTT, p50",
                     bench::times(ratio) + " scrot + curl -F (ours " + bench::ms(ours) + ", peer " +
                         bench::ms(peer) + "; medians of " + std::to_string(rate.ours.size()) + ")",
                     "≤ " + bench::times(kGoal) + " the peer", ratio <= kGoal);
}

}  // namespace

int main(int argc, char** argv) {
  pid_t app = -1;
  try {
    if (argc != 2) throw std::invalid_argument("usage: print_screen_bench LUMASTRA");
    bench::ShapedLink link(kOneWay);
    std::optional<TestImageHost> host;
    link.inside([&] { host.emplace(); });
    link.relay_to(host->port());
    const std::string base_url = "https://127.0.0.1:" + std::to_string(link.port());
    const bench::TempDir temp;
    const fs::path program = temp.path() / "lumastra";
    fs::copy_file(argv[1], program);
    bench::write_config(temp.path(), base_url);
    const fs::path output = temp.path() / "lumastra.out";
    app = bench::start({{program.string()}, temp.path(), output, {"SSL_CERT_FILE=" + host->ca_file()}});
    bench::wait_for_output(output, kListening);

    bench::ClipboardProbe clipboard;
    const std::string link_prefix = base_url + "/uploads/screenshot_";
    const bench::Launch peer = peer_pipeline(temp.path(), base_url, host->ca_file());
    std::vector<Rate> rates{{20, {}, {}}, {100, {}, {}}};
    int press = 0;
    for (Rate& rate : rates) {
      link.set_rate(rate.mbit);
      one_round(clipboard, link_prefix, press++);
      bench::run_measured(peer);
      for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) rate.ours.push_back(one_round(clipboard, link_prefix, press++));
        rate.peer.push_back(bench::run_measured(peer).seconds);
        if (round % 2 == 1) rate.ours.push_back(one_round(clipboard, link_prefix, press++));
      }
    }
    end_process(app);
    app = -1;
    for (const Rate& rate : rates) report(rate);
    return 0;
  } catch (const std::exception& e) {
    end_process(app);
    std::fprintf(stderr, "print_screen_bench: %s\n", e.what());
    return 1;
  }
}
