// Uploads against the test image host over TLS, ours next to the curl command line: one file
// of 10 MB, and 50 files of 1 MB one after another (curl in one process, its operations
// chained with --next so that it keeps its connection). Each of our runs starts on a fresh
// thread, so it pays for its connection and CA file as a curl process does. Rounds alternate
// who goes first; one unmeasured warm-up each. Prints its goal lines with the medians.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "support/child.hpp"
#include "support/figures.hpp"
#include "support/quiet_stdout.hpp"
#include "test_image_host.hpp"
#include "upload/http_upload.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBulkFiles = 50;
constexpr std::size_t kBulkFileBytes = 1 << 20;
constexpr std::size_t kLargeFileBytes = 10 << 20;
constexpr int kBulkRounds = 9;
constexpr int kLargeRounds = 9;

struct Upload {
  fs::path path;
  std::string name;
};

Upload make_file(const fs::path& dir, const std::string& name, std::size_t bytes, std::mt19937_64& random) {
  std::vector<std::uint64_t> words(bytes / sizeof(std::uint64_t));
  for (auto& word : words) word = random();
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(bytes));
  return {dir / name, name};
}

// Our uploads, one after another on one fresh thread, as the bulk flow sends them.
void upload_ours(const lumastra::Config& config, const std::vector<Upload>& uploads) {
  bool all_went_up = true;
  std::thread worker([&] {
    for (const Upload& upload : uploads)
      all_went_up = lumastra::http_upload_file(config, upload.path, upload.name).success && all_went_up;
  });
  worker.join();
  if (!all_went_up) throw std::runtime_error("an upload of ours failed");
}

// The same requests with the curl command line, in one process.
void upload_curl(const TestImageHost& host, const std::vector<Upload>& uploads) {
  std::vector<std::string> argv = {"curl", "-s", "-f"};
  for (const Upload& upload : uploads) {
    if (argv.size() > 3) argv.push_back("--next");
    // Like ours, the request does not wait for "100 Continue".
    argv.insert(argv.end(), {"--cacert", host.ca_file(), "-H", "Expect:", "-o", "/dev/null",
                             "-F", "upload_type=desktop_app", "-F", "timestamp=2026-03-07T09:05:04.123456",
                             "-F", "image=@" + upload.path.string() + ";type=image/jpeg;filename=" + upload.name,
                             host.upload_endpoint()});
  }
  bench::run_measured({argv});
}

// Every request of a run answered 200; returns the number of connections it used.
std::size_t check_run(const TestImageHost& host, std::size_t first, std::size_t count) {
  const auto requests = host.requests();
  if (requests.size() != first + count) throw std::runtime_error("the host saw a different number of requests");
  std::set<int> ports;
  for (std::size_t i = first; i < requests.size(); ++i) {
    if (requests[i]["status"] != 200) throw std::runtime_error("the host refused a request");
    ports.insert(requests[i]["remote_port"].get<int>());
  }
  return ports.size();
}

struct Figures {
  std::vector<double> ours;
  std::vector<double> curl;
  std::size_t ours_connections = 0;
  std::size_t curl_connections = 0;
};

Figures compare(const TestImageHost& host, const lumastra::Config& config, const std::vector<Upload>& uploads,
                int rounds) {
  upload_ours(config, uploads);
  upload_curl(host, uploads);
  Figures figures;
  const auto ours = [&] {
    const std::size_t first = host.requests().size();
    figures.ours.push_back(bench::seconds_of([&] { upload_ours(config, uploads); }));
    figures.ours_connections = std::max(figures.ours_connections, check_run(host, first, uploads.size()));
  };
  const auto curl = [&] {
    const std::size_t first = host.requests().size();
    figures.curl.push_back(bench::seconds_of([&] { upload_curl(host, uploads); }));
    figures.curl_connections = std::max(figures.curl_connections, check_run(host, first, uploads.size()));
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) ours();
    curl();
    if (round % 2 == 1) ours();
  }
  return figures;
}

void report(const std::string& name, double goal, const std::string& peer, int rounds, const Figures& figures) {
  const double ours = bench::median(figures.ours);
  const double curl = bench::median(figures.curl);
  const double ratio = ours / curl;
  char text[256];
  std::snprintf(text, sizeof text, "%s curl (ours %s, curl %s; connections: ours %zu, curl %zu; medians of %d)",
                bench::times(ratio).c_str(), bench::ms(ours).c_str(), bench::ms(curl).c_str(),
                figures.ours_connections, figures.curl_connections, rounds);
  bench::report_goal(name, text, "≤ " + bench::times(goal) + " " + peer, ratio <= goal);
}

}  // namespace

int main() {
  try {
    TestImageHost host;
    ::setenv("SSL_CERT_FILE", host.ca_file().c_str(), 1);
    lumastra::Config config = lumastra::default_config();
    config["upload_endpoint"] = host.upload_endpoint();

    const bench::TempDir temp;
    const fs::path& dir = temp.path();
    std::mt19937_64 random(20260307);
    std::vector<Upload> bulk;
    for (std::size_t i = 0; i < kBulkFiles; ++i)
      bulk.push_back(make_file(dir, "toplu_" + std::to_string(i) + ".jpg", kBulkFileBytes, random));
    const std::vector<Upload> large = {make_file(dir, "buyuk.jpg", kLargeFileBytes, random)};

    Figures bulk_figures;
    Figures large_figures;
    {
      const bench::QuietStdout quiet;
      large_figures = compare(host, config, large, kLargeRounds);
      bulk_figures = compare(host, config, bulk, kBulkRounds);
    }
    report("upload of one 10 MB file", 1.1, "curl -F", kLargeRounds, large_figures);
    report("bulk of 50 files of 1 MB", 1.0, "curl in one process", kBulkRounds, bulk_figures);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bulk_upload_bench: %s\n", e.what());
    return 1;
  }
}
