#include <gtest/gtest.h>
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
#include <string>
#include <vector>

#include "child_process.hpp"
#include "dunst.hpp"
#include "platform/linux/dbus_notifier.hpp"

namespace {

using lumastra::platform::DbusNotifier;
using nlohmann::json;
using namespace std::chrono_literals;


TEST(NotifierTest, ToastShowsTitleAndLiteralBodyForTheDisplayTime) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  DbusNotifier notifier;
  const std::string title = "📋 Kopyalandı!";
  const std::string body = "Link <b>& panoya\nkopyalandı <i>";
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
          return static_cast<std::uint32_t>(calls_.size());
        });
    object_->finishRegistration();
  }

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
  EXPECT_EQ(calls[0].body, "a &lt; b &amp; c &gt; d");
  EXPECT_TRUE(calls[0].actions.empty());
  EXPECT_EQ(calls[0].hint_count, 0u);
  EXPECT_EQ(calls[0].expire_timeout, 5000);
  EXPECT_EQ(calls[1].summary, "Başlangıç");
  EXPECT_EQ(calls[1].expire_timeout, 3000);
}

TEST(NotifierTest, UnavailableWithoutNotificationServer) {
  ASSERT_FALSE(name_has_owner(notification_service)) << "the test session runs no notification server";
  DbusNotifier notifier;
  EXPECT_FALSE(notifier.notify("Başlık", "ileti", 5000ms));
  EXPECT_FALSE(notifier.notify("Başlık", "ileti", 5000ms));
}

TEST(NotifierTest, UnavailableWithoutSessionBus) {
  const std::string address = getenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumastra-bus", 1);
  bool shown = true;
  {
    DbusNotifier notifier;
    shown = notifier.notify("Başlık", "ileti", 5000ms);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  EXPECT_FALSE(shown);
}

}  // namespace
