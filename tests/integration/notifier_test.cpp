#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sdbus-c++/sdbus-c++.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "dunst.hpp"
#include "platform/notify/linux/dbus_notifier.hpp"

namespace {

using lumastra::platform::DbusNotifier;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(NotifierTest, ToastShowsTitleAndLiteralBodyForTheDisplayTime) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  DbusNotifier notifier;
  const std::string title = "📋 Kopyalandı!";
  // Markup-like characters and a newline: the toast must show them as written, so the shown text
  // is title, newline, then body unchanged.
  const std::string body = "Link <b>& panoya\nkopyalandı <i>";
  // Dunst reports the timeout in microseconds, so 5000ms arrives as 5,000,000.
  ASSERT_TRUE(notifier.notify(title, body, 5000ms));

  const auto toast = wait_for_toast(dunst, title);
  ASSERT_TRUE(toast);
  EXPECT_EQ(shown_text(toast->at("message").at("data")), title + "\n" + body);
  EXPECT_EQ(toast->at("appname").at("data"), "Lumastra");
  EXPECT_EQ(toast->at("icon_path").at("data"), "");
  EXPECT_EQ(toast->at("timeout").at("data"), 5'000'000);  // microseconds
}

TEST(NotifierTest, TwoToastsInARowBothArrive) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  DbusNotifier notifier;
  EXPECT_TRUE(notifier.notify("Birinci", "bir", 5000ms));
  EXPECT_TRUE(notifier.notify("İkinci", "iki", 5000ms));

  EXPECT_TRUE(wait_for_toast(dunst, "Birinci"));
  EXPECT_TRUE(wait_for_toast(dunst, "İkinci"));
}

// A notification server that owns the name but reads nothing until told to, like a hung
// one; then it records the calls it received.
class SilentServer {
 public:
  // One record per Notify received; only the number of hints is kept, since the tests check just
  // that none were sent.
  struct Call {
    std::string app_name;
    std::uint32_t replaces_id;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::size_t hint_count;
    std::int32_t expire_timeout;
  };

  // The connection takes the notification name at once, but no event loop runs yet, so Notify
  // calls wait unanswered on the bus.
  SilentServer()
      : connection_(sdbus::createSessionBusConnection(notification_service)),
        object_(sdbus::createObject(*connection_, "/org/freedesktop/Notifications")) {
    object_->registerMethod("Notify")
        .onInterface(notification_service)
        .implementedAs([this](const std::string& app_name, std::uint32_t replaces_id,
                              const std::string& app_icon, const std::string& summary,
                              const std::string& body, const std::vector<std::string>& actions,
                              const std::map<std::string, sdbus::Variant>& hints,
                              std::int32_t expire_timeout) {
          std::lock_guard lock(mutex_);
          calls_.push_back(Call{app_name, replaces_id, app_icon, summary, body, actions,
                                hints.size(), expire_timeout});
          // Returns the 1-based position of the call as the notification id.
          return static_cast<std::uint32_t>(calls_.size());
        });
    object_->finishRegistration();
  }

  // Starts a thread that handles the queued calls; the handler runs there while calls() runs on
  // the test thread, hence mutex_.
  void start_answering() { connection_->enterEventLoopAsync(); }

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// Both notify calls must return true while the server is still silent, so notify cannot be waiting
// for a reply.
TEST(NotifierTest, ReturnsBeforeTheServerAnswersAndSendsThePlainNotifyCall) {
  SilentServer server;
  DbusNotifier notifier;
  ASSERT_TRUE(notifier.notify("Ayarlar", "a < b & c > d", 5000ms));
  ASSERT_TRUE(notifier.notify("Başlangıç", "", 3000ms));

  server.start_answering();
  ASSERT_TRUE(eventually([&] { return server.calls().size() == 2; }));
  const auto calls = server.calls();
  EXPECT_EQ(calls[0].app_name, "Lumastra");
  EXPECT_EQ(calls[0].replaces_id, 0u);
  EXPECT_EQ(calls[0].app_icon, "");
  EXPECT_EQ(calls[0].summary, "Ayarlar");
  // The body is sent with <, & and > escaped, which is why Dunst in the first test shows it
  // literally.
  EXPECT_EQ(calls[0].body, "a &lt; b &amp; c &gt; d");
  EXPECT_TRUE(calls[0].actions.empty());
  EXPECT_EQ(calls[0].hint_count, 0u);
  EXPECT_EQ(calls[0].expire_timeout, 5000);
  EXPECT_EQ(calls[1].summary, "Başlangıç");
  EXPECT_EQ(calls[1].expire_timeout, 3000);
}

// A session bus of the test's own, in place of the session's while it lives, that the test
// can stop like a bus that hangs.
class PrivateBus {
 public:
  // dir_ is declared before daemon_, so the config file exists before dbus-daemon starts; the old
  // address is read before setenv replaces it.
  PrivateBus()
      : dir_(make_dir()),
        previous_address_(getenv("DBUS_SESSION_BUS_ADDRESS")),
        daemon_({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf").string()}) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "bus").string()).c_str(), 1);
    // The bus counts as up once a name-owner query succeeds and finds the notification name free;
    // sdbus::Error before the daemon listens counts as not yet.
    up_ = eventually([] {
      try {
        return !name_has_owner(notification_service);
      } catch (const sdbus::Error&) {
        return false;
      }
    });
  }
  // Resumes the daemon in case a test left it stopped, then gives later tests back the session
  // bus.
  ~PrivateBus() {
    thaw();
    setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool up() const { return up_; }
  // SIGSTOP takes effect asynchronously, so this waits until /proc reports state 'T'.
  bool freeze() {
    kill(daemon_.pid(), SIGSTOP);
    return eventually([this] { return state() == 'T'; });
  }
  void thaw() { kill(daemon_.pid(), SIGCONT); }

 private:
  static std::filesystem::path make_dir() {
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created directory.
    std::string pattern = std::filesystem::temp_directory_path() / "lumastra-bus.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    const std::filesystem::path dir(pattern);
    // A session bus listening on a socket in dir, letting anyone send, receive and own names, so
    // SilentServer can take the notification name.
    std::ofstream(dir / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << (dir / "bus").string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    return dir;
  }
  // The process state letter of /proc/<pid>/stat: 'T' once stopped.
  char state() const {
    std::ifstream stat("/proc/" + std::to_string(daemon_.pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold spaces or ')', so the last ") " is used: "1234
    // (dbus-daemon) T 1 …" gives 'T'.
    const auto after_name = line.rfind(") ");
    return after_name == std::string::npos ? '?' : line[after_name + 2];
  }

  std::filesystem::path dir_;
  std::string previous_address_;
  ChildProcess daemon_;
  bool up_ = false;
};

// What notify answers comes from the bus's own news, not from a question at each toast: a
// stalled bus holds up neither notify nor, once it goes on, the toast.
TEST(NotifierTest, AStalledBusHoldsUpNoToast) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  SilentServer server;
  server.start_answering();
  DbusNotifier notifier;
  ASSERT_TRUE(notifier.notify("Önce", "", 5000ms));

  ASSERT_TRUE(bus.freeze());
  // The bus is stopped, so a true result here must come from what the notifier already knew before
  // the freeze.
  EXPECT_TRUE(notifier.notify("Donmuşken", "", 5000ms));
  bus.thaw();
  ASSERT_TRUE(eventually([&] { return server.calls().size() == 2; }));
  EXPECT_EQ(server.calls()[1].summary, "Donmuşken");
}

TEST(NotifierTest, NoticesAServerThatStartsOrStopsLater) {
  // Requires a session with no notification server at the start.
  ASSERT_FALSE(name_has_owner(notification_service));
  DbusNotifier notifier;
  EXPECT_FALSE(notifier.notify("Önce", "sunucu yok", 5000ms));
  {
    Dunst dunst;
    ASSERT_TRUE(dunst.ready());
    // The bus tells the notifier a moment after it has told us.
    ASSERT_TRUE(eventually([&] { return notifier.notify("Sonra", "sunucu var", 5000ms); }));
    EXPECT_TRUE(wait_for_toast(dunst, "Sonra"));
  }
  // Once Dunst is gone the notifier must in time report false again.
  EXPECT_TRUE(eventually([&] { return !notifier.notify("En son", "sunucu gitti", 5000ms); }));
}

TEST(NotifierTest, UnavailableWithoutNotificationServer) {
  ASSERT_FALSE(name_has_owner(notification_service)) << "the test session runs no notification server";
  DbusNotifier notifier;
  EXPECT_FALSE(notifier.notify("Başlık", "ileti", 5000ms));
  // A second call is still false: a failed first attempt does not change the answer.
  EXPECT_FALSE(notifier.notify("Başlık", "ileti", 5000ms));
}

TEST(NotifierTest, UnavailableWithoutSessionBus) {
  const std::string address = getenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumastra-bus", 1);
  bool shown = true;
  {
    // Scoped so the notifier is destroyed before the real address is restored.
    DbusNotifier notifier;
    shown = notifier.notify("Başlık", "ileti", 5000ms);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  EXPECT_FALSE(shown);
}

}  // namespace
