// The program at rest, as a user leaves it: main window shown, tray icon (a status notifier
// watcher of the bench's own stands for the panel), Print Screen listening, one screenshot
// uploaded and its result window closed. Next to it the peer's daemon, `flameshot`, started on
// the same desktop. Both are watched over the same 30 s: the memory at the end, and the
// voluntary context switches of all their threads (from /proc) per second, which counts the
// times they woke up. Memory is the program's and that of every live child of it, so that an
// upload helper still running at the end would count. The goal is on private memory (USS: the
// pages no other process maps); resident memory counts every page of Tk, X11 and libc that
// other programs share in full, and proportional memory (PSS) shares them out, so both are
// printed beside it.
//
//   idle_bench LUMASTRA ASSETS_DIR

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "support/child.hpp"
#include "support/clipboard_probe.hpp"
#include "support/figures.hpp"
#include "support/program_folder.hpp"
#include "test_image_host.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kIdle = 30s;
constexpr double kMemoryGoal = 0.4;
constexpr double kWakeGoal = 1.0;

void upload_one_screenshot(const TestImageHost& host) {
  bench::ClipboardProbe clipboard;
  clipboard.take("lumastra-idle-bench-marker");
  const pid_t press = bench::start({{"xdotool", "key", "Print"}});
  const auto deadline = bench::Clock::now() + 30s;
  if (!clipboard.wait_until_taken(deadline)) throw std::runtime_error("nobody took the clipboard after Print");
  const auto text = clipboard.read(deadline);
  bench::wait_for_exit(press, 10s);
  if (!text || !text->starts_with(host.base_url())) throw std::runtime_error("no link on the clipboard");
  std::this_thread::sleep_for(500ms);
  bench::wait_for_exit(bench::start({{"wmctrl", "-c", "Ekran Görüntüsü Yüklendi"}}), 5s);
}

// Each thread's count by its id: a thread that ends takes its count along.
std::map<std::string, long> voluntary_switches(pid_t pid) {
  std::map<std::string, long> counts;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    counts[task.path().filename().string()] = bench::status_field(task.path() / "status", "voluntary_ctxt_switches").value_or(0);
  return counts;
}

// Switches since `before` over all threads; a thread that started counts whole, one that ended
// counts its end as one wake-up.
long switches_since(pid_t pid, const std::map<std::string, long>& before) {
  const std::map<std::string, long> after = voluntary_switches(pid);
  long total = 0;
  for (const auto& [thread, count] : after) total += count - (before.contains(thread) ? before.at(thread) : 0);
  for (const auto& [thread, count] : before) total += after.contains(thread) ? 0 : 1;
  return total;
}

// One process's memory from /proc/PID/smaps, in MB. Private memory comes in two kinds: the
// process's own state (heap, allocator arenas, stacks), and the pages of files (libraries, the
// executable, fonts) that no other process on the machine maps at the moment, which become shared
// the moment one does: another Tk program running takes ~2.8 MB of Tcl and Tk off ours.
struct Memory {
  double rss = 0;
  double pss = 0;
  double uss = 0;
  double own = 0;
  std::map<std::string, double> file_pages;  // by file name

  Memory& operator+=(const Memory& other) {
    rss += other.rss;
    pss += other.pss;
    uss += other.uss;
    own += other.own;
    for (const auto& [file, mb] : other.file_pages) file_pages[file] += mb;
    return *this;
  }
};

// A mapping's header line: "start-end perms offset device inode [path]"; its fields follow
// as "Name: value kB".
bool is_mapping_header(const std::string& line) {
  const auto dash = line.find('-');
  return dash != std::string::npos && dash > 0 && line.find_first_not_of("0123456789abcdef") == dash;
}

// A path names a file; "[heap]", "[stack]" and anonymous mappings are the process's own state,
// and so is System V shared memory, which the bench's peers do not hold.
std::string file_of(const std::string& header) {
  std::istringstream fields(header);
  std::string field;
  for (int i = 0; i < 5; ++i) fields >> field;
  std::string path;
  std::getline(fields >> std::ws, path);
  if (!path.starts_with("/") || path.starts_with("/SYSV")) return {};
  return fs::path(path).filename().string();
}

// An ended child not yet reaped has no mappings left, and counts nothing.
Memory memory_of(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  Memory memory;
  std::string line;
  std::string file;
  while (std::getline(smaps, line)) {
    if (is_mapping_header(line)) {
      file = file_of(line);
      continue;
    }
    std::istringstream fields(line);
    std::string field;
    double kb = 0;
    if (!(fields >> field >> kb)) continue;
    if (field == "Rss:") memory.rss += kb / 1024;
    if (field == "Pss:") memory.pss += kb / 1024;
    if (field != "Private_Clean:" && field != "Private_Dirty:") continue;
    memory.uss += kb / 1024;
    (file.empty() ? memory.own : memory.file_pages[file]) += kb / 1024;
  }
  return memory;
}

Memory memory_with_children(pid_t pid) {
  Memory total = memory_of(pid);
  for (const pid_t child : child_processes(pid)) total += memory_of(child);
  return total;
}

std::string figure(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "6.6 MB own state, 5.9 MB of files only it maps (libtcl8.6.so 1.6, ...)": the three largest.
std::string private_parts(const Memory& memory) {
  std::vector<std::pair<double, std::string>> files;
  for (const auto& [file, mb] : memory.file_pages) files.emplace_back(mb, file);
  std::sort(files.rbegin(), files.rend());
  std::string text = figure("%.1f MB own state, ", memory.own) + figure("%.1f MB of files only it maps (", memory.uss - memory.own);
  for (std::size_t i = 0; i < std::min<std::size_t>(3, files.size()); ++i)
    text += (i > 0 ? ", " : "") + files[i].second + figure(" %.1f", files[i].first);
  return text + ")";
}

}  // namespace

int main(int argc, char** argv) {
  pid_t watcher = -1;
  pid_t app = -1;
  pid_t flameshot = -1;
  try {
    if (argc != 3) throw std::invalid_argument("usage: idle_bench LUMASTRA ASSETS_DIR");
    TestImageHost host;
    const bench::TempDir temp;
    const fs::path program = temp.path() / "lumastra";
    fs::copy_file(argv[1], program);
    for (const char* asset : {"logo.png", "icon.ico"}) fs::copy_file(fs::path(argv[2]) / asset, temp.path() / asset);
    bench::write_config(temp.path(), host.base_url());
    watcher = bench::start({{"status-notifier-watcher"}});
    const fs::path output = temp.path() / "lumastra.out";
    app = bench::start({{program.string()}, temp.path(), output, {"SSL_CERT_FILE=" + host.ca_file()}});
    bench::wait_for_output(output, "Print Screen tuş dinleyicisi aktif");
    upload_one_screenshot(host);
    flameshot = bench::start({{"flameshot"}});
    std::this_thread::sleep_for(3s);

    const auto ours_before = voluntary_switches(app);
    const auto theirs_before = voluntary_switches(flameshot);
    std::this_thread::sleep_for(kIdle);
    const double seconds = std::chrono::duration<double>(kIdle).count();
    const double ours_wakes = static_cast<double>(switches_since(app, ours_before)) / seconds;
    const double theirs_wakes = static_cast<double>(switches_since(flameshot, theirs_before)) / seconds;
    const Memory ours = memory_with_children(app);
    const Memory theirs = memory_with_children(flameshot);
    end_process(flameshot);
    end_process(app);
    end_process(watcher);
    flameshot = app = watcher = -1;

    const double ratio = ours.uss / theirs.uss;
    bench::report_goal("idle private memory (USS)",
                       bench::times(ratio) + " flameshot's (ours " + figure("%.1f MB", ours.uss) + ": " +
                           private_parts(ours) + "; flameshot " + figure("%.1f MB", theirs.uss) + ": " +
                           private_parts(theirs) + "; RSS " + figure("%.1f", ours.rss) + " vs " +
                           figure("%.1f MB", theirs.rss) + ", PSS " + figure("%.1f", ours.pss) + " vs " +
                           figure("%.1f MB", theirs.pss) + ")",
                       "≤ " + bench::times(kMemoryGoal) + " flameshot's", ratio <= kMemoryGoal);
    bench::report_goal("idle wake-ups over 30 s",
                       figure("%.2f/s", ours_wakes) + " (flameshot " + figure("%.2f/s", theirs_wakes) + ")",
                       "≤ 1/s", ours_wakes <= kWakeGoal);
    return 0;
  } catch (const std::exception& e) {
    end_process(flameshot);
    end_process(app);
    end_process(watcher);
    std::fprintf(stderr, "idle_bench: %s\n", e.what());
    return 1;
  }
}
