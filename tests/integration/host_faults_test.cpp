#include <netinet/in.h>
#include <sys/socket.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "dunst.hpp"
#include "hosted_app_test.hpp"
#include "image/open.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const char* const kUploadFailed = "Sunucuya yükleme başarısız!";
const char* const kCaptureRefused = "Ekran görüntüsü sunucuya yüklenemedi!";
const char* const kCaptureWindowTitle = "📷 Ekran Görüntüsü Yüklendi";

// Every exchange gives up after this long without a byte moving, and after this long plus the
// file's time at 64 KB/s in all.
constexpr auto kIdle = 1s;
constexpr auto kTotal = 2s;
// Far above what any fault below may take with that time-out; a failure that overran it would
// be a hang, not a slow machine.
constexpr auto kBound = 20s;

// Where an upload is sent for one fault.
enum class Target {
  host,        // the test image host, with the fault's behaviour
  expired,     // a host whose certificate has expired
  other_name,  // a host whose certificate names another host
  unknown_ca,  // a host whose certificate no trusted authority signed
  silent,      // a port that takes connections and never accepts one
  nobody,      // a port nothing listens on
};

struct Fault {
  const char* what;
  Target target;
  json behaviour;       // for Target::host
  std::string console;  // the upload's console line, or its start when it ends in no "\n"
  std::string cause;    // the second line of the failure's box
};

// The bytes as hex digits, for a body that a JSON command cannot carry as text.
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (const unsigned char byte : bytes) digits += {kDigits[byte >> 4], kDigits[byte & 15]};
  return digits;
}

json replying(const std::string& body) { return {{"mode", "reply"}, {"status", 200}, {"body", body}}; }

const char* const kStalled = "Bağlantı durdu: bir süredir hiç veri gidip gelmedi.";
const char* const kNotUnderstood = "Sunucunun yanıtı anlaşılamadı.";
const char* const kUntrusted = "Sunucunun sertifikasına güvenilmiyor.";

const std::vector<Fault>& faults() {
  static const std::string kPhpWarning =
      "<br />\n<b>Warning</b>:  Undefined variable $boyut in <b>/var/www/upload.php</b> on line <b>9</b><br />\n"
      R"({"success": false, "message": "Dosya türü desteklenmiyor"})";
  static const std::string kDeep =
      R"({"success": false, "message": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  static const std::vector<Fault> table = {
      {"the host hangs before its headers", Target::host, {{"mode", "hang"}},
       "Network error: no data moved for 1000 ms\n", kStalled},
      {"the host hangs after its headers", Target::host, {{"mode", "stall"}},
       "Network error: no data moved for 1000 ms\n", kStalled},
      {"the host sends its headers a byte at a time", Target::host, {{"mode", "trickle"}, {"delay_ms", 400}},
       "Network error: the exchange did not end within ",
       "Yükleme süre sınırı içinde bitmedi: sunucu çok yavaş yanıt veriyor."},
      {"the host resets the connection mid-request", Target::host, {{"mode", "reset"}},
       "Network error: ", "Sunucuyla bağlantı yarıda kesildi."},
      {"500", Target::host, {{"mode", "reply"}, {"status", 500}, {"body", "sunucu hatası"}},
       "HTTP error: 500 - sunucu hatası\n", "Sunucu 500 koduyla yanıt verdi."},
      {"201", Target::host, {{"mode", "reply"}, {"status", 201}, {"body", R"({"success": true})"}},
       "HTTP error: 201 - {\"success\": true}\n", "Sunucu 201 koduyla yanıt verdi."},
      {"302", Target::host, {{"mode", "reply"}, {"status", 302}, {"body", "taşındı"}},
       "HTTP error: 302 - taşındı\n", "Sunucu 302 koduyla yanıt verdi."},
      {"the host's own refusal", Target::host, replying(R"({"success": false, "message": "Kota doldu"})"),
       "Server error: Kota doldu\n", "Sunucunun mesajı: Kota doldu"},
      {"a refusal in ISO-8859-9", Target::host,
       {{"mode", "reply"}, {"status", 200}, {"body_hex", hex("{\"success\":false,\"message\":\"Ge\xe7" "ersiz dosya t\xfcr\xfc\"}")}},
       "Server error: Geçersiz dosya türü\n", "Sunucunun mesajı: Geçersiz dosya türü"},
      {"a refusal holding NaN", Target::host, replying(R"({"success": false, "oran": NaN})"),
       "Server response: {\"success\": false, \"oran\": NaN}\n", kNotUnderstood},
      {"a refusal with bytes after it", Target::host, replying("{\"success\": false} success"),
       "Server response: {\"success\": false} success\n", kNotUnderstood},
      {"a refusal after a PHP warning", Target::host, replying(kPhpWarning), "Server response: " + kPhpWarning + "\n",
       kNotUnderstood},
      {"a reply nested 100000 deep", Target::host, replying(kDeep),
       "Upload error: JSON nested deeper than 64 levels\n", kNotUnderstood},
      {"a garbage body", Target::host, replying("\x01\x02{[<çöp"), "Server response: \x01\x02{[<çöp\n",
       kNotUnderstood},
      {"an endless body", Target::host, {{"mode", "flood"}},
       "Network error: the reply is longer than 1 MiB\n", kNotUnderstood},
      {"a 100 MB body", Target::host, {{"mode", "flood"}, {"body_bytes", 100 << 20}},
       "Network error: the reply is longer than 1 MiB\n", kNotUnderstood},
      {"a certificate for another name", Target::other_name, {},
       "Network error: SSL: no alternative certificate subject name matches target", kUntrusted},
      {"an expired certificate", Target::expired, {},
       "Network error: SSL certificate problem: certificate has expired\n", kUntrusted},
      {"a certificate of an unknown authority", Target::unknown_ca, {},
       "Network error: SSL certificate problem: unable to get local issuer certificate\n", kUntrusted},
      {"a host that accepts slower than the idle time-out", Target::silent, {},
       "Network error: no data moved for 1000 ms\n", kStalled},
      {"no host at all", Target::nobody, {}, "Network error: Failed to connect to 127.0.0.1 port ",
       "Sunucuya ulaşılamadı."},
  };
  return table;
}

bool printed(const std::string& output, const std::string& line) {
  return ("\n" + output).find("\n" + line) != std::string::npos;
}

// A loopback port whose connections wait in the backlog, never accepted: TCP connects, TLS
// never starts.
class SilentPort {
 public:
  SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("cannot listen on a loopback port");
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A port that was free a moment ago and that nothing listens on.
int unused_port() {
  const SilentPort taken;
  return taken.port();
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

// The capture of a failed upload lies in the uploads folder: one whole screen in PNG.
void expect_one_capture_kept(const fs::path& dir) {
  const std::vector<fs::path> kept = files_in(dir);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                               std::regex(R"(screenshot_\d{8}_\d{6}(_\d+)?\.png)")))
      << kept[0];
  const lumastra::image::Rgba image = lumastra::image::load_rgba(kept[0]);
  EXPECT_EQ(image.width, 1920);
  EXPECT_EQ(image.height, 1080);
}

std::vector<std::string> print_presses(int times, int delay_ms) {
  std::vector<std::string> argv{"xdotool", "key", "--delay", std::to_string(delay_ms)};
  argv.insert(argv.end(), static_cast<std::size_t>(times), "Print");
  return argv;
}

void press_print(int times, int delay_ms) { ASSERT_EQ(run_command(print_presses(times, delay_ms)).exit_code, 0); }

// The single upload, the bulk upload, Print Screen and the tray's capture, each against every
// fault of the image host: each ends in its own failure, within its time-out, and a capture
// whose upload failed stays in the uploads folder.
class HostFaultsTest : public HostedAppTest {
 protected:
  static void SetUpTestSuite() {
    HostedAppTest::SetUpTestSuite();
    expired_ = new TestImageHost("expired");
    other_name_ = new TestImageHost("other-name");
    unknown_ca_ = new TestImageHost("unknown-ca");
    silent_ = new SilentPort();
  }
  static void TearDownTestSuite() {
    for (TestImageHost* host : {expired_, other_name_, unknown_ca_}) delete host;
    delete silent_;
    HostedAppTest::TearDownTestSuite();
  }

  void TearDown() override {
    host_->set_behaviour({{"mode", "normal"}});
    HostedAppTest::TearDown();
  }

  static TestImageHost* spoilt_host(Target target) {
    switch (target) {
      case Target::expired: return expired_;
      case Target::other_name: return other_name_;
      case Target::unknown_ca: return unknown_ca_;
      default: return nullptr;
    }
  }

  // Aims the next upload at the fault, trusting the authority its host names.
  static std::string arm(const Fault& fault) {
    host_->set_behaviour(fault.target == Target::host ? fault.behaviour : json{{"mode", "normal"}});
    const TestImageHost* spoilt = spoilt_host(fault.target);
    ::setenv("SSL_CERT_FILE", (spoilt ? spoilt : host_)->ca_file().c_str(), 1);
    if (spoilt) return spoilt->upload_endpoint();
    if (fault.target == Target::silent)
      return "https://127.0.0.1:" + std::to_string(silent_->port()) + "/upload.php";
    if (fault.target == Target::nobody)
      return "https://127.0.0.1:" + std::to_string(unused_port()) + "/upload.php";
    return host_->upload_endpoint();
  }

  // Starts the program afresh aimed at each fault in turn, with an empty uploads folder, and
  // runs `flow` in it: the upload's console line tells that the fault was met, and the flow
  // ends well within the bound.
  void through_every_fault(const std::function<lumastra::platform::Facilities()>& facilities,
                           const std::function<void(lumastra::ModernImageUploader&, const Fault&)>& flow) {
    for (const Fault& fault : faults()) {
      SCOPED_TRACE(fault.what);
      app_.reset();
      fs::remove_all(work_ / "uploads");
      const std::string endpoint = arm(fault);
      lumastra::AppOptions options = quick_options();
      options.upload.idle_timeout = kIdle;
      options.upload.total_timeout = kTotal;
      auto& app = start_with_host(facilities(), {{"upload_endpoint", endpoint}}, options);
      ASSERT_TRUE(serve_until([] { return desktop::wait_for_window("Korvelle Uploader", 0).has_value(); }));

      const bool failed_before = HasFailure();
      ::testing::internal::CaptureStdout();
      const auto started = std::chrono::steady_clock::now();
      try {
        flow(app, fault);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the flow threw: " << e.what();
      }
      const auto took = std::chrono::steady_clock::now() - started;
      const std::string output = ::testing::internal::GetCapturedStdout();
      // The flow's own failures were printed into the capture.
      if (!failed_before && HasFailure()) std::cout << output;
      EXPECT_TRUE(printed(output, fault.console)) << output;
      EXPECT_LT(took, kBound);
      if (const TestImageHost* spoilt = spoilt_host(fault.target)) {
        EXPECT_TRUE(spoilt->requests().empty());
      }
    }
  }

  fs::path make_picture() {
    const fs::path picture = work_ / "resim.png";
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(200000, 'p');
    return picture;
  }

  static bool has_progress_window(const lumastra::ModernImageUploader& app) {
    for (const auto& child : app.root().root().children())
      if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == "📁 Toplu Yükleme")
        return true;
    return false;
  }

  static inline TestImageHost* expired_ = nullptr;
  static inline TestImageHost* other_name_ = nullptr;
  static inline TestImageHost* unknown_ca_ = nullptr;
  static inline SilentPort* silent_ = nullptr;
};

TEST_F(HostFaultsTest, TheSingleUploadShowsItsErrorBox) {
  const fs::path picture = make_picture();
  through_every_fault([] { return desktop_facilities(); }, [&](lumastra::ModernImageUploader& app, const Fault& fault) {
    lumastra::test::TkDialogAnswerer answerer;
    app.uploads().upload_image(picture);
    ASSERT_TRUE(serve_until_uploads_end());
    ASSERT_EQ(answerer.message_boxes().size(), 1u);
    EXPECT_EQ(answerer.message_boxes()[0].title, "Hata");
    EXPECT_EQ(answerer.message_boxes()[0].message, kUploadFailed + ("\n" + fault.cause));
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_TRUE(fs::is_empty(app.upload_dir()));
  });
}

TEST_F(HostFaultsTest, TheBulkUploadCountsTheFileAsFailed) {
  const fs::path picture = make_picture();
  through_every_fault([] { return desktop_facilities(); }, [&](lumastra::ModernImageUploader& app, const Fault& fault) {
    lumastra::test::TkDialogAnswerer answerer;
    app.uploads().upload_multiple_images({picture});
    ASSERT_TRUE(serve_until_uploads_end());
    ASSERT_EQ(answerer.message_boxes().size(), 1u) << answerer.message_boxes().size();
    EXPECT_EQ(answerer.message_boxes()[0].title, "Toplu Yükleme Tamamlandı");
    EXPECT_EQ(answerer.message_boxes()[0].message,
              std::string("Başarılı: 0\nBaşarısız: 1\n\nHatalar:\nresim.png: ") + kUploadFailed + "\n" + fault.cause);
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_TRUE(fs::is_empty(app.upload_dir()));
    // The progress window holds the grab until its own timer closes it.
    EXPECT_TRUE(serve_until([&] { return !has_progress_window(app); }));
  });
}

TEST_F(HostFaultsTest, PrintScreenShowsItsErrorBoxAndKeepsTheCapture) {
  through_every_fault(capture_facilities, [&](lumastra::ModernImageUploader& app, const Fault& fault) {
    app.captures().setup_print_screen_listener();
    lumastra::test::TkDialogAnswerer answerer;
    press_print(1, 0);
    ASSERT_TRUE(serve_until([&] { return !answerer.message_boxes().empty(); }, kBound));
    EXPECT_EQ(answerer.message_boxes()[0].title, "Hata");
    EXPECT_EQ(answerer.message_boxes()[0].message, kCaptureRefused + ("\n" + fault.cause));
    expect_one_capture_kept(app.upload_dir());
  });
}

TEST_F(HostFaultsTest, TheTrayCaptureNotifiesAndKeepsTheCapture) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  std::size_t failures_seen = 0;
  through_every_fault(capture_facilities, [&](lumastra::ModernImageUploader& app, const Fault&) {
    app.captures().take_screenshot();
    ASSERT_TRUE(serve_until_uploads_end());
    std::vector<json> refused;
    eventually([&] {
      refused.clear();
      for (const json& toast : dunst.history())
        if (toast.at("summary").at("data") == "❌ Hata") refused.push_back(toast);
      return refused.size() == failures_seen + 1;
    });
    ASSERT_EQ(refused.size(), ++failures_seen);
    for (const json& toast : refused)
      EXPECT_EQ(shown_text(toast.at("message").at("data")), std::string("❌ Hata\n") + kCaptureRefused);
    expect_one_capture_kept(app.upload_dir());
  });
}

// An upload address of another scheme is refused as the configuration loads, with the
// configuration's own line, and the defaults take its place: nothing is ever read through it.
// An http address is kept, with one warning.
TEST_F(HostFaultsTest, AnEndpointOfAnotherSchemeIsRefusedAtStart) {
  struct Case {
    std::string endpoint;
    std::string lines;
    bool kept;
  };
  const std::string refused = "⚠️ Konfigürasyon dosyası okunamadı: upload_endpoint is not an https or http address: ";
  const std::string defaults = "ℹ️ Varsayılan konfigürasyon kullanılıyor\n";
  const Case cases[] = {
      {"file:///etc/passwd", refused + "file:///etc/passwd\n" + defaults, false},
      {"ftp://127.0.0.1/upload.php", refused + "ftp://127.0.0.1/upload.php\n" + defaults, false},
      {"http://127.0.0.1:" + std::to_string(host_->port()) + "/upload.php",
       "⚠️ Yükleme adresi http ile başlıyor: yüklemeler şifrelenmeden gönderilecek\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    app_.reset();
    ::testing::internal::CaptureStdout();
    auto& app = start_with_host(desktop_facilities(), {{"upload_endpoint", c.endpoint}});
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed(output, c.lines)) << output;
    const lumastra::Config kept = c.kept ? lumastra::Config(c.endpoint) : lumastra::default_config()["upload_endpoint"];
    EXPECT_EQ(app.config()["upload_endpoint"], kept);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in quarantine (256 MiB) to catch uses after free;
// purging empties it and hands the pages back.
extern "C" void __sanitizer_purge_allocator();
void release_free_memory() { __sanitizer_purge_allocator(); }
#else
void release_free_memory() { malloc_trim(0); }
#endif

// Resident memory in MiB once the allocator has handed back what it holds free: what the
// program still keeps.
long kept_resident_mib() {
  release_free_memory();
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// Twenty presses in two seconds, while the host takes the first half and refuses the rest:
// each capture gets its own name, is uploaded or kept, shows its result window or its own
// error box, and none stays in memory afterwards.
TEST_F(HostFaultsTest, TwentyQuickPrintPressesLoseNoCapture) {
  constexpr int kPresses = 20;
  auto& app = start_with_host(capture_facilities(), {{"auto_copy_link", false}});
  app.captures().setup_print_screen_listener();
  ASSERT_TRUE(serve_until([] { return desktop::wait_for_window("Korvelle Uploader", 0).has_value(); }));
  lumastra::test::TkDialogAnswerer answerer;
  const auto windows = [&] {
    std::size_t count = 0;
    for (const auto& child : app.root().root().children())
      if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == kCaptureWindowTitle) ++count;
    return count;
  };
  // A first capture sets up what every capture reuses; memory is measured from there.
  press_print(1, 0);
  ASSERT_TRUE(serve_until([&] { return windows() == 1; }));
  const std::size_t before = host_->requests().size();
  const long kept_before = kept_resident_mib();

  // The keys are pressed while the program serves its windows, as a user's would be.
  ChildProcess pressing(print_presses(kPresses, 100));
  ASSERT_TRUE(serve_until([&] { return host_->requests().size() >= before + kPresses / 2; }, 120s));
  host_->set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "dolu"}});
  // The UI thread is busy while the refused captures end, as with an upload of its own: their
  // error boxes reach it together and still come one by one. Limits far above what the
  // captures take under load guard against a hang only.
  ASSERT_TRUE(eventually([&] { return host_->requests().size() == before + kPresses; }, 120s));
  ASSERT_TRUE(serve_until([&] { return windows() + answerer.message_boxes().size() == kPresses + 1; }, 120s))
      << windows() << " windows, " << answerer.message_boxes().size() << " boxes";
  ASSERT_EQ(pressing.wait_for_exit(20s), 0);
  serve(300ms);
  const long kept_growth = kept_resident_mib() - kept_before;

  const auto all = host_->requests();
  ASSERT_EQ(all.size(), before + kPresses);
  std::set<std::string> names;
  std::size_t refused = 0;
  for (std::size_t i = before; i < all.size(); ++i) {
    const json& sent = all[i]["file"];
    const std::string name = sent["filename"];
    SCOPED_TRACE(name);
    names.insert(name);
    const fs::path local = app.upload_dir() / name;
    if (all[i]["status"] == 200) {
      EXPECT_TRUE(host_->stored_file(name).has_value());
      EXPECT_TRUE(eventually([&] { return !fs::exists(local); }));
    } else {
      ++refused;
      ASSERT_TRUE(fs::exists(local));
      EXPECT_EQ(run_command({"sha256sum", local.string()}).output.substr(0, 64), sent["sha256"]);
    }
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kPresses));
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, static_cast<std::size_t>(kPresses));
  EXPECT_EQ(files_in(app.upload_dir()).size(), refused);
  EXPECT_EQ(answerer.message_boxes().size(), refused);
  // One capture of this screen is 8 MiB of pixels: none is kept once it is served.
  EXPECT_LT(kept_growth, 40) << "resident memory grew by " << kept_growth << " MiB";
}

}  // namespace
