// Upload of a 100 MB file to the test image host over TLS: how much the resident memory of the
// uploading process grows above what it held before the upload (the kernel's peak, reset just
// before). A streamed upload holds a few buffers, never the file.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config.hpp"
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

// A field of /proc/self/status in kB, such as "VmRSS" or "VmHWM".
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in /proc/self/status");
}

void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  if (!clear) throw std::runtime_error("cannot reset the peak resident size");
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
      before_kb = status_kb("VmRSS");
      reset_peak();
      upload(config, large, host);
      growth_mb = static_cast<double>(status_kb("VmHWM") - before_kb) / 1024;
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
