/*
 * Runs http_upload_file against a real TLS image host that lives for the whole suite, so each test
 * resets the host's behaviour, trusts its CA through SSL_CERT_FILE and starts from a fresh config
 * pointing at the host's upload endpoint. The fixture's upload() captures stdout, so every check
 * pairs the returned UploadOutcome with the exact line printed. The tests cover the form sent, how
 * replies are judged, stall and size limits, files that are late, missing or changing, and the
 * lumastra-upload helper processes: shared per uploading thread, replaced when killed, and reaped
 * once their thread ends.
 */
#include "upload/http_upload.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <algorithm>
#include <functional>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "file_text.hpp"
#include "test_image_host.hpp"

namespace lumastra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The upload helpers of this test program, ended ones that nobody reaped yet included.
std::vector<pid_t> upload_helpers() {
  // Filters this process's children by process name, so any helper this test program started is
  // listed whichever thread started it.
  std::vector<pid_t> helpers;
  for (const pid_t child : child_processes(::getpid()))
    if (process_name(child) == "lumastra-upload") helpers.push_back(child);
  return helpers;
}

// The one helper this thread's uploads left, once the helpers of threads that ended are gone.
pid_t the_upload_helper() {
  std::vector<pid_t> helpers;
  // The assignment inside the predicate keeps the last list polled, so the value checked below is
  // the one eventually ended on.
  eventually([&] { return (helpers = upload_helpers()).size() == 1; });
  // Zero or several helpers after the wait give -1 rather than a guessed pid; callers test for a
  // positive value before using it.
  return helpers.size() == 1 ? helpers.front() : -1;
}

// One real TLS host for the whole suite; each test sets its behaviour.
class HttpUpload : public ::testing::Test {
 protected:
  // The host outlives single tests, so its request log keeps growing; tests take a count first and
  // compare against it.
  static void SetUpTestSuite() { host_ = new TestImageHost(); }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  void SetUp() override {
    // Tests switch the host to modes such as reply, hang or flood, or set a read_rate; without
    // this reset the next test would inherit them.
    host_->set_behaviour({{"mode", "normal"}});
    ::setenv("SSL_CERT_FILE", host_->ca_file().c_str(), 1);
    // The name depends only on the pid, so every test in this run reuses one directory, which
    // TearDown removes whole.
    dir_ = fs::temp_directory_path() / ("lumastra-http-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Rebuilt per test because tests erase or overwrite upload_endpoint.
    config_ = default_config();
    config_["upload_endpoint"] = host_->upload_endpoint();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes in binary mode and replaces any file of the same name in the directory.
  fs::path make_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  // Uploads and returns the outcome with what it printed.
  std::pair<UploadOutcome, std::string> upload(const fs::path& file, const std::string& name,
                                               UploadOptions options = {}) {
    ::testing::internal::CaptureStdout();
    // Capturing starts before the call so the line printed during the upload is returned along
    // with the outcome.
    UploadOutcome outcome = http_upload_file(config_, file, name, options);
    return {outcome, ::testing::internal::GetCapturedStdout()};
  }

  static TestImageHost* host_;
  fs::path dir_;
  Config config_;
};

// Out-of-class definition of the static pointer, set and cleared by the suite hooks.
TestImageHost* HttpUpload::host_ = nullptr;

TEST_F(HttpUpload, SendsTheFormTheHostExpects) {
  // A PNG signature plus 70000 filler bytes; the form is still expected to declare image/jpeg, as
  // checked below.
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(70000, '\x07');
  const fs::path file = make_file("ekran.png", png);
  const std::size_t before = host_->requests().size();

  const auto [outcome, output] = upload(file, "ekran_20260307_090504.png");

  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.server_filename, "ekran_20260307_090504.png");
  EXPECT_EQ(output, "✅ Upload başarılı: ekran_20260307_090504.png\n");
  const auto requests = host_->requests();
  ASSERT_EQ(requests.size(), before + 1);
  const auto& request = requests.back();
  EXPECT_EQ(request["path"], "/upload.php");
  EXPECT_EQ(request["fields"]["upload_type"], "desktop_app");
  // Accepts a date, a T and a time, optionally followed by a dot and exactly six fraction digits;
  // anything else fails.
  EXPECT_TRUE(std::regex_match(request["fields"]["timestamp"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?)")));
  EXPECT_EQ(request["file"]["content_type"], "image/jpeg");
  EXPECT_EQ(request["file"]["size"], png.size());
  // Compares the stored bytes with the source, so the file part arrived unchanged.
  EXPECT_TRUE(host_->stored_file("ekran_20260307_090504.png") == png);
}

TEST_F(HttpUpload, HostileNamesArriveByteForByte) {
  const fs::path file = make_file("x.jpg", "jpeg bytes");
  // Names with quotes, brackets, dollar signs, semicolons, CR and LF, backslashes and non-ASCII
  // letters; each must reach the host's filename field unchanged.
  const std::string names[] = {
      "tırnak \"çift\" 'tek'.jpg", "{süslü} [köşeli] $HOME ; rm -rf.jpg",
      "[exec touch pwned].jpg",    "satır\nsonu\r.jpg",
      "ĞÜŞİÖÇ ğüşıöç 📷.jpg",      "back\\slash.jpg",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto [outcome, output] = upload(file, name);
    EXPECT_TRUE(outcome.success) << output;
    EXPECT_EQ(host_->requests().back()["file"]["filename"], name);
  }
}

TEST_F(HttpUpload, JudgesTheHostsRepliesOverTls) {
  struct Case {
    int status;
    const char* body;
    bool success;
    const char* line;
  };
  // Only status 200 can succeed: 201 fails even with a success body. A JSON success flag must be
  // the boolean true, since the string "false" fails, and JSON that is not an object is refused.
  // Non-JSON bodies are judged by their text.
  const Case cases[] = {
      {200, R"({"success": true, "filename": "sunucu.png"})", true, "✅ Upload başarılı: sunucu.png"},
      {200, R"({"success": "false", "message": "kota"})", false, "Server error: kota"},
      {200, R"([1, 2])", false, "Upload error: reply is a JSON array, not an object"},
      {200, "Successfully uploaded", true, ""},
      {200, "Upload unsuccessful", false, "Server response: Upload unsuccessful"},
      {200, "", false, "Server response: "},
      {201, R"({"success": true})", false, R"(HTTP error: 201 - {"success": true})"},
      {503, "bakımda", false, "HTTP error: 503 - bakımda"},
  };
  const fs::path file = make_file("a.jpg", "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    host_->set_behaviour({{"mode", "reply"}, {"status", c.status}, {"body", c.body}});
    const auto [outcome, output] = upload(file, "a_1.jpg");
    EXPECT_EQ(outcome.success, c.success);
    // An empty expected line means nothing was printed at all, not even a newline.
    EXPECT_EQ(output, c.line[0] ? std::string(c.line) + "\n" : "");
  }
}

TEST_F(HttpUpload, NothingIsSentForAFolderOrAMissingFile) {
  fs::create_directory(dir_ / "klasör");
  const std::size_t before = host_->requests().size();
  // Neither a directory nor a missing path may produce a request; both still report the requested
  // name as server_filename.
  for (const fs::path& path : {dir_ / "klasör", dir_ / "yok.jpg"}) {
    SCOPED_TRACE(path);
    const auto [outcome, output] = upload(path, "x.jpg");
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.server_filename, "x.jpg");
    EXPECT_TRUE(output.starts_with("Upload error: ")) << output;
  }
  config_.erase("upload_endpoint");
  const auto [outcome, output] = upload(make_file("a.jpg", "x"), "x.jpg");
  EXPECT_FALSE(outcome.success);
  // A missing key is reported by name before any connection is tried.
  EXPECT_EQ(output, "Upload error: missing configuration key 'upload_endpoint'\n");
  EXPECT_EQ(host_->requests().size(), before);
}

// The connection opens while the file is still being written; the form waits for it.
TEST_F(HttpUpload, AFileStillBeingWrittenGoesOutOnceWrittenAndItsFailureIsRethrownUnsent) {
  const fs::path file = dir_ / "ekran.png";
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(300000, '\x05');
  const std::size_t before = host_->requests().size();
  // The writer sleeps 300 ms before acting, so the upload begins before the file exists and must
  // wait on the shared future.
  const auto upload_while = [&](const std::function<void(std::promise<void>&)>& write) {
    std::promise<void> written;
    // jthread joins when the lambda's scope ends, so the writer has finished before upload_while
    // returns or throws.
    std::jthread writer([&] {
      std::this_thread::sleep_for(300ms);
      write(written);
    });
    ::testing::internal::CaptureStdout();
    try {
      const UploadOutcome outcome = http_upload_file(config_, file, "ekran.png", written.get_future().share());
      return std::pair{outcome, ::testing::internal::GetCapturedStdout()};
    } catch (...) {
      ::testing::internal::GetCapturedStdout();
      // The capture was already ended on the line above, so stdout is not left redirected as the
      // exception leaves.
      throw;
    }
  };

  const auto [outcome, output] = upload_while([&](std::promise<void>& written) {
    std::ofstream(file, std::ios::binary) << png;
    written.set_value();
  });
  EXPECT_TRUE(outcome.success) << output;
  EXPECT_TRUE(host_->stored_file("ekran.png") == png);
  ASSERT_EQ(host_->requests().size(), before + 1);

  // With the file gone, the third run fulfils the future for a file that does not exist.
  fs::remove(file);
  try {
    upload_while([](std::promise<void>& written) {
      // The exception set here must come out of http_upload_file itself, with its message
      // unchanged.
      written.set_exception(std::make_exception_ptr(std::runtime_error("ekran alınamadı")));
    });
    ADD_FAILURE() << "the writer's failure did not come back";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ekran alınamadı");
  }
  const auto [missing, missing_output] = upload_while([](std::promise<void>& written) { written.set_value(); });
  EXPECT_FALSE(missing.success);
  EXPECT_TRUE(missing_output.starts_with("Upload error: ")) << missing_output;
  // Only the first run reached the host: neither the failed write nor the missing file sent a
  // request.
  EXPECT_EQ(host_->requests().size(), before + 1);
}

// The file part holds exactly the bytes the form declares: a file that changes size while it
// is sent fails the upload and leaves the host nothing; a file whose size reads 0 (a /proc
// file) goes out with what it holds.
TEST_F(HttpUpload, AFileIsSentWithTheSizeItDeclaresOrNotAtAll) {
  // What the host holds of an image part still arriving.
  const auto receiving_bytes = [] {
    std::uintmax_t most = 0;
    std::error_code error;
    // Entries can vanish while listed, so errors are collected and the entry skipped instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(host_->dir() / "incoming", error)) {
      const std::uintmax_t size = entry.file_size(error);
      if (!error) most = std::max(most, size);
    }
    return most;
  };
  // The host takes 2 MB a second: the change comes long before the file's end is read.
  host_->set_behaviour({{"mode", "normal"}, {"read_rate", 2000000}});
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  // The 4000000-byte file either gains 100000 bytes or is cut to 1000000 after its size was
  // already sent.
  const Case cases[] = {
      {"grows", [](const fs::path& file) { std::ofstream(file, std::ios::app | std::ios::binary) << std::string(100000, 'b'); }},
      {"shrinks", [](const fs::path& file) { fs::resize_file(file, 1000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host drops what it held of the case before.
    ASSERT_TRUE(eventually([&] { return receiving_bytes() == 0; }));
    // At 2000000 bytes a second the body takes about 2 s, while the changer acts after roughly
    // 100000 bytes, about 50 ms in.
    const fs::path file = make_file("degisen.jpg", std::string(4000000, 'a'));
    // Changed once the host has taken the first of it: the size went out before.
    std::jthread changer([&] {
      // If the wait times out after 20 s the change is still made, and the assertions below report
      // the result.
      eventually([&] { return receiving_bytes() >= 100000; }, 20s);
      c.change(file);
    });
    const auto [outcome, output] = upload(file, "degisen.jpg");
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(output, "Network error: the file changed while it was sent\n");
    EXPECT_EQ(outcome.cause, "Dosya gönderilirken değişti.");
    EXPECT_FALSE(host_->stored_file("degisen.jpg").has_value());
  }

  host_->set_behaviour({{"mode", "normal"}});
  const fs::path proc_file = "/proc/version";
  // stat reports 0 bytes for this file although reading it yields text, so the upload has to send
  // what it reads.
  ASSERT_EQ(fs::file_size(proc_file), 0u);
  const auto [outcome, output] = upload(proc_file, "surum.txt");
  EXPECT_TRUE(outcome.success) << output;
  const std::optional<std::string> stored = host_->stored_file("surum.txt");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, read_file(proc_file));
  // Rules out two empty strings matching trivially.
  EXPECT_FALSE(stored->empty());
}

TEST_F(HttpUpload, AnUntrustedCertificateFailsTheExchange) {
  ::unsetenv("SSL_CERT_FILE");
  const std::size_t before = host_->requests().size();
  const auto [outcome, output] = upload(make_file("a.jpg", "x"), "a.jpg");
  EXPECT_FALSE(outcome.success);
  EXPECT_TRUE(output.starts_with("Network error: SSL certificate problem")) << output;
  // The exchange fails in the TLS handshake, before any request reaches the host.
  EXPECT_EQ(host_->requests().size(), before);
}

TEST_F(HttpUpload, NetworkFailuresAreReportedAsSuch) {
  struct Case {
    const char* what;
    nlohmann::json behaviour;
    const char* endpoint;  // null: the host's
    const char* output;    // the whole output; null: any "Network error: " line
  };
  // UploadOptions{1s} sets the stall limit: only the hang case can predict its exact text. Port 1
  // on loopback has no listener, and the last endpoint cannot be parsed.
  const Case cases[] = {
      {"the host closes the connection", {{"mode", "close"}}, nullptr, nullptr},
      {"the host never answers", {{"mode", "hang"}}, nullptr, "Network error: no data moved for 1000 ms\n"},
      {"nobody listens", {{"mode", "normal"}}, "https://127.0.0.1:1/upload.php", nullptr},
      {"the address is no URL", {{"mode", "normal"}}, "not a url", nullptr},
  };
  const fs::path file = make_file("a.jpg", std::string(300000, 'a'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->set_behaviour(c.behaviour);
    config_["upload_endpoint"] = c.endpoint ? c.endpoint : host_->upload_endpoint();
    const auto [outcome, output] = upload(file, "a.jpg", UploadOptions{1s});
    EXPECT_FALSE(outcome.success);
    if (c.output) {
      EXPECT_EQ(output, c.output);
    } else {
      EXPECT_TRUE(output.starts_with("Network error: ")) << output;
    }
  }
}

// A reply is read whole up to 1 MiB and judged; one byte more ends the exchange unread.
TEST_F(HttpUpload, TheReplyIsReadUpTo1MiB) {
  const fs::path file = make_file("a.jpg", "x");
  // 1 << 20 is 1048576 bytes; that body is read whole and then judged as plain text, which fails.
  constexpr std::uint64_t kLimit = 1 << 20;
  host_->set_behaviour({{"mode", "flood"}, {"body_bytes", kLimit}});
  const auto [at_limit, judged] = upload(file, "a.jpg");
  EXPECT_FALSE(at_limit.success);
  EXPECT_EQ(judged, "Server response: " + std::string(kLimit, 'x') + "\n");

  // At 1048577 bytes the reply is refused and never judged.
  host_->set_behaviour({{"mode", "flood"}, {"body_bytes", kLimit + 1}});
  const auto [over_limit, refused] = upload(file, "a.jpg");
  EXPECT_FALSE(over_limit.success);
  EXPECT_EQ(refused, "Network error: the reply is longer than 1 MiB\n");
}

// A peer that accepts the TCP connection and never starts the TLS handshake.
TEST_F(HttpUpload, ASilentHandshakeTimesOut) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0 from value initialisation, so bind picks a free port, which getsockname reads
  // back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  // With no accept() call the kernel still completes the TCP connection through the backlog, yet
  // nothing ever sends TLS data.
  ASSERT_EQ(::listen(listener, 4), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  config_["upload_endpoint"] =
      "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload.php";

  const auto [outcome, output] = upload(make_file("a.jpg", "x"), "a.jpg", UploadOptions{1s});
  ::close(listener);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(output, "Network error: no data moved for 1000 ms\n");
}

TEST_F(HttpUpload, ASlowUploadThatKeepsMovingIsNotCutOff) {
  // At 200000 bytes a second, 600000 bytes take about 3 s, longer than the 1 s limit, but data
  // keeps moving throughout.
  const std::string bytes(600000, 's');
  host_->set_behaviour({{"mode", "normal"}, {"read_rate", 200000}});
  const auto [outcome, output] = upload(make_file("slow.jpg", bytes), "slow.jpg", UploadOptions{1s});
  EXPECT_TRUE(outcome.success) << output;
  EXPECT_TRUE(host_->stored_file("slow.jpg") == bytes);
}

TEST_F(HttpUpload, UploadsOnOneThreadShareAConnection) {
  const fs::path file = make_file("a.jpg", "x");
  upload(file, "first.jpg");
  upload(file, "second.jpg");
  std::thread other([&] { upload(file, "third.jpg"); });
  other.join();
  const auto requests = host_->requests();
  ASSERT_GE(requests.size(), 3u);
  // Assumes the last three requests are this test's, with nothing else reaching the host in
  // between.
  const auto& third = requests[requests.size() - 1];
  const auto& second = requests[requests.size() - 2];
  const auto& first = requests[requests.size() - 3];
  EXPECT_EQ(first["remote_port"], second["remote_port"]);
  // The same remote port means the same connection was reused; a different port for the other
  // thread means a connection of its own.
  EXPECT_NE(second["remote_port"], third["remote_port"]);
}

// The helper ended between uploads, as when it ends for being idle just as a request goes out.
TEST_F(HttpUpload, AHelperThatEndedBetweenUploadsIsReplaced) {
  const fs::path file = make_file("a.jpg", "x");
  ASSERT_TRUE(upload(file, "first.jpg").first.success);
  const pid_t helper = the_upload_helper();
  ASSERT_GT(helper, 0);
  // SIGKILL gives the helper no chance to clean up, as with an abrupt exit between requests.
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  // Reaped by the program, not left a zombie.
  EXPECT_TRUE(eventually([&] { return upload_helpers().empty(); }));

  const auto [outcome, output] = upload(file, "second.jpg");
  EXPECT_TRUE(outcome.success) << output;
  EXPECT_EQ(host_->requests().back()["file"]["filename"], "second.jpg");
  // A replacement was started rather than the old pid reused.
  EXPECT_NE(the_upload_helper(), helper);
}

TEST_F(HttpUpload, AHelperEndedInTheMiddleOfAnExchangeFailsOnlyThatUpload) {
  const fs::path file = make_file("a.jpg", std::string(100000, 'a'));
  // Hang mode keeps the request unanswered, so the helper is killed mid-exchange rather than
  // between uploads.
  host_->set_behaviour({{"mode", "hang"}});
  const std::size_t before = host_->requests().size();
  std::jthread ender([&] {
    // The host holds the request unanswered: the exchange is under way.
    if (!eventually([&] { return host_->requests().size() > before; }, 60s)) return;
    // No helper found is -1, which kill() would take for every process we may signal.
    if (const pid_t helper = the_upload_helper(); helper > 0) ::kill(helper, SIGKILL);
  });
  // The 60 s stall limit leaves the helper's death, not a timeout, as the only way this exchange
  // can end.
  const auto [outcome, output] = upload(file, "a.jpg", UploadOptions{60s});
  // Joined before the checks so the kill has happened or been skipped.
  ender.join();
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(output, "Network error: the upload helper ended\n");

  host_->set_behaviour({{"mode", "normal"}});
  const auto [next, next_output] = upload(file, "b.jpg");
  EXPECT_TRUE(next.success) << next_output;
  // The helper's death fails only that upload; the next one starts afresh and delivers the whole
  // file.
  EXPECT_TRUE(host_->stored_file("b.jpg") == read_file(file));
}

TEST_F(HttpUpload, NoHelperOutlivesTheThreadThatUploaded) {
  // Helpers already present from earlier tests are left out when collecting those this thread
  // started.
  const std::vector<pid_t> before = upload_helpers();
  const fs::path file = make_file("a.jpg", "x");
  bool uploaded = false;
  std::vector<pid_t> started;
  std::thread([&] {
    uploaded = upload(file, "a.jpg").first.success;
    for (const pid_t helper : upload_helpers())
      if (std::ranges::count(before, helper) == 0) started.push_back(helper);
  }).join();
  EXPECT_TRUE(uploaded);
  // Exactly one new helper for one uploading thread.
  ASSERT_EQ(started.size(), 1u);
  // Gone from /proc: ended and reaped.
  EXPECT_TRUE(eventually([&] { return std::ranges::count(upload_helpers(), started.front()) == 0; }));
}

}  // namespace
}  // namespace lumastra
