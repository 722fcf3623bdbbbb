#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app_harness.hpp"
#include "config/config.hpp"
#include "platform/browser/linux/xdg_browser.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"
#include "platform/hotkey/linux/xi2_hotkey.hpp"
#include "platform/notify/linux/dbus_notifier.hpp"
#include "test_image_host.hpp"

// AppTest against the test image host over TLS. One host serves the whole suite; each test
// finds it behaving normally, with its certificate trusted.
class HostedAppTest : public AppTest {
 protected:
  static void SetUpTestSuite() {
    AppTest::SetUpTestSuite();
    host_ = new TestImageHost();
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  void SetUp() override {
    AppTest::SetUp();
    host_->set_behaviour({{"mode", "normal"}});
    ::setenv("SSL_CERT_FILE", host_->ca_file().c_str(), 1);
  }

  void TearDown() override {
    if (previous_path_) ::setenv("PATH", previous_path_->c_str(), 1);
    AppTest::TearDown();
  }

  // Puts a fake xdg-open first on PATH until the test ends: it writes the link it was asked
  // to open to `record`.
  void record_opened_links(const std::filesystem::path& record) {
    const std::filesystem::path bin = work_ / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    previous_path_ = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + *previous_path_).c_str(), 1);
  }

  // The real clipboard, notifier and browser of the test desktop.
  static lumastra::platform::Facilities desktop_facilities(
      std::shared_ptr<lumastra::platform::Clipboard> clipboard =
          std::make_shared<lumastra::platform::X11Clipboard>()) {
    lumastra::platform::Facilities facilities;
    facilities.clipboard = std::move(clipboard);
    facilities.notifier = std::make_shared<lumastra::platform::DbusNotifier>();
    facilities.browser = std::make_shared<lumastra::platform::XdgBrowser>();
    return facilities;
  }

  // The desktop's facilities with the XInput2 hotkey and the MIT-SHM capture.
  static lumastra::platform::Facilities capture_facilities() {
    lumastra::platform::Facilities facilities = desktop_facilities();
    facilities.hotkey = std::make_shared<lumastra::platform::Xi2Hotkey>();
    facilities.screen_capture = std::make_shared<lumastra::platform::X11ScreenCapture>();
    return facilities;
  }

  // Starts the program with a korvelle_config.json of the default settings, the host's
  // addresses and `settings`.
  lumastra::ModernImageUploader& start_with_host(
      lumastra::platform::Facilities facilities = desktop_facilities(),
      const nlohmann::json& settings = nlohmann::json::object(),
      lumastra::AppOptions options = quick_options()) {
    lumastra::Config config = lumastra::default_config();
    config["server_url"] = host_->base_url();
    config["upload_endpoint"] = host_->upload_endpoint();
    config.update(settings);
    std::ofstream("korvelle_config.json") << config.dump();
    return start(std::move(facilities), std::move(options));
  }

  static inline TestImageHost* host_ = nullptr;

 private:
  std::optional<std::string> previous_path_;
};
