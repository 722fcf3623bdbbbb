// Upload of a 100 MB file to the test image host over TLS: how much the resident memory of the
// uploading process and of its upload helper grows above what each held before the upload (the
// kernel's peak, reset just before). A streamed upload holds a few buffers, never the file.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "config/config.hpp"
#include "support/child.hpp"
#include "support/figures.hpp"
#include "support/quiet_stdout.hpp"
#include "test_image_host.hpp"
#include "upload/http_upload.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = std::size_t{100} << 20;
constexpr double kGoalMb = 8;

void make_file(const fs::path& path, std::size_t bytes) {
  std::mt19937_64 random(20260307);
  std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += block.size() * sizeof(std::uint64_t)) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A field of a process's status in kB, such as "VmRSS" or "VmHWM".
long status_kb(pid_t pid, const std::string& field) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  if (const auto value = bench::status_field(path, field)) return *value;
  throw std::runtime_error("no " + field + " in " + path);
}

void reset_peak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  if (!clear) throw std::runtime_error("cannot reset the peak resident size");
}

// This process and the helper that its uploading thread keeps between uploads.
std::vector<pid_t> uploading_processes() {
  std::vector<pid_t> processes{::getpid()};
  for (const pid_t child : child_processes(::getpid())) processes.push_back(child);
  return processes;
}

void upload(const lumastra::Config& config, const fs::path& file, const TestImageHost& host) {
  if (!lumastra::http_upload_file(config, file, file.filename().string()).success)
    throw std::runtime_error("the upload of " + file.filename().string() + " failed");
  const auto requests = host.requests();
  if (requests.back()["file"]["size"] != fs::file_size(file)) throw std::runtime_error("the host got less");
}

}  // namespace

int main() {
  try {
    TestImageHost host;
    ::setenv("SSL_CERT_FILE", host.ca_file().c_str(), 1);
    lumastra::Config config = lumastra::default_config();
    config["upload_endpoint"] = host.upload_endpoint();
    const bench::TempDir temp;
    const fs::path small = temp.path() / "kucuk.jpg";
    const fs::path large = temp.path() / "buyuk.jpg";
    make_file(small, std::size_t{1} << 20);
    make_file(large, kFileBytes);

    long before_kb = 0;
    double growth_mb = 0;
    {
      const bench::QuietStdout quiet;
      // The first upload sets up TLS and the connection; what the large one adds is what counts.
      upload(config, small, host);
      const std::vector<pid_t> processes = uploading_processes();
      std::vector<long> before(processes.size());
      for (std::size_t i = 0; i < processes.size(); ++i) {
        before[i] = status_kb(processes[i], "VmRSS");
        before_kb += before[i];
        reset_peak(processes[i]);
      }
      upload(config, large, host);
      for (std::size_t i = 0; i < processes.size(); ++i)
        growth_mb += static_cast<double>(status_kb(processes[i], "VmHWM") - before[i]) / 1024;
    }

    char text[128];
    std::snprintf(text, sizeof text, "+%.1f MB (resident %.1f MB before)", growth_mb,
                  static_cast<double>(before_kb) / 1024);
    bench::report_goal("upload of a 100 MB file, resident memory growth", text, "≤ +8 MB", growth_mb <= kGoalMb);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "upload_memory_bench: %s\n", e.what());
    return 1;
  }
}
