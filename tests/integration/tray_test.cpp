// The tray icon against the real StatusNotifierWatcher on the test desktop's bus, read and
// driven over D-Bus as a tray host would.
#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "app_process.hpp"
#include "base/rgba.hpp"
#include "child_process.hpp"
#include "console_lines.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "dunst.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "platform/facilities.hpp"
#include "platform/notify/linux/dbus_notifier.hpp"
#include "platform/tray/linux/sni_tray.hpp"
#include "tk_dialogs.hpp"

using namespace std::chrono_literals;

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

using Properties = std::map<std::string, sdbus::Variant>;
using Layout = sdbus::Struct<std::int32_t, Properties, std::vector<sdbus::Variant>>;
using Pixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;

const std::vector<std::string> menu_labels = {
    "🖼️ Ana Pencereyi Göster", "📷 Ekran Görüntüsü Al", "📤 Tek Resim Yükle", "📁 Toplu Yükleme",
    "📋 Son Yüklemeler",      "⚙️ Ayarlar",           "❌ Çıkış"};

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The test's side of the bus: the watcher's registry and the item as a host reads them.
class Bus {
 public:
  Bus() : connection_(sdbus::createSessionBusConnection()) {}

  bool has_owner(const std::string& name) {
    bool owned = false;
    bus_proxy()->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
    return owned;
  }

  std::vector<std::string> registered_items() {
    if (!has_owner(watcher_name)) return {};
    auto watcher = sdbus::createProxy(*connection_, watcher_name, "/StatusNotifierWatcher");
    return watcher->getProperty("RegisteredStatusNotifierItems").onInterface(watcher_name).get<std::vector<std::string>>();
  }

  // The watcher takes its bus name before it makes its object: until then a read of its
  // registry fails.
  bool watcher_answers() {
    try {
      auto watcher = sdbus::createProxy(*connection_, watcher_name, "/StatusNotifierWatcher");
      watcher->getProperty("RegisteredStatusNotifierItems").onInterface(watcher_name).get<std::vector<std::string>>();
      return true;
    } catch (const sdbus::Error&) {
      return false;
    }
  }

  // The bus name of the one registered item, once there is one.
  std::optional<std::string> wait_for_item(std::chrono::milliseconds limit = 10s) {
    std::vector<std::string> items;
    // The watcher's registry may not answer for a moment while it takes an item in.
    const auto listed = [&] {
      try {
        return !(items = registered_items()).empty();
      } catch (const sdbus::Error&) {
        return false;
      }
    };
    if (!wait_until(listed, limit)) return std::nullopt;
    const std::string& entry = items.front();
    return entry.substr(0, entry.find('/'));
  }

  std::unique_ptr<sdbus::IProxy> item(const std::string& service) {
    return sdbus::createProxy(*connection_, service, "/StatusNotifierItem");
  }
  std::unique_ptr<sdbus::IProxy> menu(const std::string& service) {
    return sdbus::createProxy(*connection_, service, "/MenuBar");
  }

 private:
  std::unique_ptr<sdbus::IProxy> bus_proxy() {
    return sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  }
  std::unique_ptr<sdbus::IConnection> connection_;
};

// Debian's status-notifier-watcher, on the test desktop's private bus.
class Watcher {
 public:
  explicit Watcher(Bus& bus) : process_(std::vector<std::string>{"status-notifier-watcher"}) {
    EXPECT_TRUE(wait_until([&] { return bus.watcher_answers(); })) << "the watcher did not start";
  }

 private:
  ChildProcess process_;
};

void click(sdbus::IProxy& menu, std::int32_t id) {
  menu.callMethod("Event")
      .onInterface("com.canonical.dbusmenu")
      .withArguments(id, std::string("clicked"), sdbus::Variant(std::int32_t{0}), std::uint32_t{0});
}

class TrayTest : public AppTest {
 protected:
  lumastra::ModernImageUploader& start_with_tray(lumastra::AppOptions options = quick_options()) {
    lumastra::platform::Facilities facilities;
    facilities.tray = std::make_shared<lumastra::platform::SniTray>();
    return start(std::move(facilities), std::move(options));
  }

  Bus bus_;
};

TEST_F(TrayTest, TheItemRegistersWithItsImageTooltipAndTheSevenMenuItems) {
  Watcher watcher(bus_);
  testing::internal::CaptureStdout();
  start_with_tray();
  const auto service = bus_.wait_for_item();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("⚠️ icon.ico bulunamadı, varsayılan icon kullanılıyor"), std::string::npos);
  EXPECT_EQ(output.find("Tray icon oluşturulamadı"), std::string::npos) << output;
  ASSERT_TRUE(service);
  const auto item = bus_.item(*service);
  const auto text = [&](const char* name) {
    return item->getProperty(name).onInterface("org.kde.StatusNotifierItem").get<std::string>();
  };
  EXPECT_EQ(text("Id"), "korvelle_uploader");
  EXPECT_EQ(text("Title"), "Korvelle Uploader");
  EXPECT_EQ(text("Category"), "ApplicationStatus");
  const auto tooltip = item->getProperty("ToolTip").onInterface("org.kde.StatusNotifierItem").get<ToolTip>();
  EXPECT_EQ(tooltip.get<2>(), "Korvelle Uploader");

  // The drawn picture, pixel by pixel in ARGB: blue margin, white frame, blue centre.
  const auto pixmaps = item->getProperty("IconPixmap").onInterface("org.kde.StatusNotifierItem").get<std::vector<Pixmap>>();
  ASSERT_EQ(pixmaps.size(), 1u);
  ASSERT_EQ(pixmaps[0].get<0>(), 16);
  ASSERT_EQ(pixmaps[0].get<1>(), 16);
  const auto& argb = pixmaps[0].get<2>();
  ASSERT_EQ(argb.size(), 16u * 16u * 4u);
  const auto pixel = [&](int x, int y) {
    const auto at = static_cast<std::size_t>((y * 16 + x) * 4);
    return std::vector<std::uint8_t>(argb.begin() + static_cast<std::ptrdiff_t>(at), argb.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  const std::vector<std::uint8_t> blue{255, 0, 120, 212}, white{255, 255, 255, 255};
  const auto ring = [](int v) { return v == 2 || v == 3 || v == 12 || v == 13; };
  const auto inside = [](int v) { return v >= 2 && v <= 13; };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(pixel(x, y), inside(x) && inside(y) && (ring(x) || ring(y)) ? white : blue) << x << "," << y;

  const auto menu = bus_.menu(*service);
  std::uint32_t revision = 0;
  Layout layout;
  menu->callMethod("GetLayout")
      .onInterface("com.canonical.dbusmenu")
      .withArguments(std::int32_t{0}, std::int32_t{-1}, std::vector<std::string>{})
      .storeResultsTo(revision, layout);
  std::vector<std::string> labels;
  for (const auto& child : layout.get<2>()) {
    const auto entry = child.get<Layout>();
    EXPECT_TRUE(entry.get<2>().empty());
    EXPECT_EQ(entry.get<1>().count("type"), 0u) << "no separators";
    labels.push_back(entry.get<1>().at("label").get<std::string>());
  }
  EXPECT_EQ(labels, menu_labels);
}

// The items that show the main window: each brings back a withdrawn window, on the UI thread,
// no sooner than 100 ms after the click; "📤 Tek Resim Yükle" then opens the file dialog and
// "📋 Son Yüklemeler" the recent uploads window.
TEST_F(TrayTest, MenuItemsThatShowTheMainWindowRunOnTheUiThreadAfterTheirDelay) {
  Watcher watcher(bus_);
  auto& app = start_with_tray(lumastra::AppOptions{});
  const auto service = bus_.wait_for_item();
  ASSERT_TRUE(service);
  const auto menu = bus_.menu(*service);
  // Cancels the file dialog.
  lumastra::test::TkDialogAnswerer answerer;
  for (const std::int32_t id : {1, 3, 5}) {
    app.root().root().withdraw();
    ASSERT_TRUE(serve_until([&] { return app.root().call({"winfo", "viewable", "."}) == "0"; }));
    const auto clicked = std::chrono::steady_clock::now();
    click(*menu, id);
    ASSERT_TRUE(serve_until([&] { return app.root().call({"winfo", "viewable", "."}) == "1"; })) << menu_labels[static_cast<std::size_t>(id - 1)];
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, 100ms) << menu_labels[static_cast<std::size_t>(id - 1)];
  }
  ASSERT_EQ(answerer.file_dialogs().size(), 1u);
  EXPECT_EQ(answerer.file_dialogs().front().title, "Resim dosyası seçin");
  EXPECT_TRUE(serve_until([] { return desktop::wait_for_window("📋 Son Yüklemeler", 0).has_value(); }));
  for (const auto& child : app.root().root().children())
    if (child.winfo("class") == "Lumastra") child.destroy();
}

class TrayUploadTest : public HostedAppTest {
 protected:
  Bus bus_;
};

// The upload that "📤 Tek Resim Yükle" starts goes through the single flow to the host, with
// the main window brought back for its dialog, and lands in the history.
TEST_F(TrayUploadTest, TekResimYukleUploadsThePickedFile) {
  Watcher watcher(bus_);
  lumastra::platform::Facilities facilities = desktop_facilities();
  facilities.tray = std::make_shared<lumastra::platform::SniTray>();
  auto& app = start_with_host(std::move(facilities));
  app.root().root().withdraw();
  const auto service = bus_.wait_for_item();
  ASSERT_TRUE(service);
  const std::filesystem::path picture = work_ / "kedi.png";
  lumastra::image::write_screenshot_png(picture, lumastra::image::blank(320, 240, {200, 40, 40}));
  lumastra::test::TkDialogAnswerer answerer;
  answerer.answer_file_dialog({picture.string()});
  const std::size_t requests_before = host_->requests().size();

  click(*bus_.menu(*service), 3);
  ASSERT_TRUE(serve_until([&] { return !app.upload_history().read().empty(); }));
  ASSERT_EQ(host_->requests().size(), requests_before + 1);
  const std::string sent = host_->requests().back()["file"]["filename"];
  EXPECT_TRUE(sent.starts_with("kedi_")) << sent;
  ASSERT_EQ(answerer.file_dialogs().size(), 1u);
  EXPECT_EQ(app.root().call({"winfo", "viewable", "."}), "1");
  const auto records = app.upload_history().read();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].link, host_->base_url() + "/uploads/" + sent);
  EXPECT_EQ(records[0].flow, lumastra::UploadFlow::single);
  EXPECT_EQ(records[0].original_filename, "kedi.png");
  EXPECT_TRUE(desktop::wait_for_window("✅ Resim Yüklendi"));
  for (const auto& child : app.root().root().children())
    if (child.winfo("class") == "Lumastra") child.destroy();
}

TEST_F(TrayTest, ACommandWhileTheMainWindowIsGoneRunsNothing) {
  Watcher watcher(bus_);
  auto& app = start_with_tray();
  const auto service = bus_.wait_for_item();
  ASSERT_TRUE(service);
  // Another root window keeps the event loop serving once the main window is gone.
  const auto other = lumastra::tk::Interp::create();
  app.root().root().destroy();
  testing::internal::CaptureStdout();
  click(*bus_.menu(*service), 1);
  serve(300ms);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Ana pencere bulunamadı"), std::string::npos) << output;
}

TEST_F(TrayTest, WithoutAWatcherStartUpGoesOnAndAWatcherThatStartsLaterGetsTheIcon) {
  // The tray worker may say so after start-up has stopped waiting for it, on a busy machine.
  const StdoutRecord output;
  auto& app = start_with_tray();
  EXPECT_TRUE(output.wait_for_line_with("Tray icon oluşturulamadı: ")) << output.text();
  EXPECT_TRUE(app.root().alive());

  Watcher watcher(bus_);
  EXPECT_TRUE(bus_.wait_for_item());
}

TEST_F(TrayTest, TheIconComesBackToARestartedWatcher) {
  {
    Watcher first(bus_);
    start_with_tray();
    ASSERT_TRUE(bus_.wait_for_item());
  }
  ASSERT_TRUE(wait_until([&] { return !bus_.has_owner(watcher_name); }));
  Watcher second(bus_);
  EXPECT_TRUE(bus_.wait_for_item());
}

// The quit item of the program as a process: the quit lines, status 0, and the icon is gone
// from the watcher.
TEST(TrayQuitTest, TheQuitItemEndsTheProgramAndTakesTheIconAlong) {
  Bus bus;
  Watcher watcher(bus);
  const auto work = std::filesystem::temp_directory_path() / ("lumastra-tray-quit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  AppProcess app(LUMASTRA_EXE, work);
  const auto service = bus.wait_for_item(20s);
  ASSERT_TRUE(service);
  try {
    click(*bus.menu(*service), 7);
  } catch (const sdbus::Error&) {
    // The process ends inside the call, before its reply.
  }
  EXPECT_EQ(app.wait_for_exit(), 0);
  EXPECT_TRUE(app.wait_for_output("Uygulama güvenli şekilde kapatılıyor...\nUygulama kapatıldı"));
  EXPECT_TRUE(wait_until([&] { return bus.registered_items().empty(); }));
  std::filesystem::remove_all(work);
}

}  // namespace

namespace {

std::vector<std::uint8_t> pixmap_of(Bus& bus, const std::string& service) {
  const auto pixmaps = bus.item(service)->getProperty("IconPixmap").onInterface("org.kde.StatusNotifierItem").get<std::vector<Pixmap>>();
  EXPECT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps.at(0).get<0>(), 16);
  EXPECT_EQ(pixmaps.at(0).get<1>(), 16);
  return pixmaps.at(0).get<2>();
}

// An icon.ico of any shape is squeezed to 16x16; a damaged one gives the red square.
TEST_F(TrayTest, IconIcoIsTakenWhateverItsShapeAndADamagedOneGivesTheRedSquare) {
  Watcher watcher(bus_);
  {
    std::ofstream("icon.ico") << "not an image";
    // The tray worker says which picture it took before the icon registers; on a busy machine
    // that may be after start-up has stopped waiting for it.
    testing::internal::CaptureStdout();
    start_with_tray();
    const auto service = bus_.wait_for_item();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Icon creation error: "), std::string::npos) << output;
    EXPECT_EQ(output.find("icon.ico bulunamadı"), std::string::npos);
    EXPECT_EQ(output.find("icon.ico dosyasından yüklendi"), std::string::npos);
    ASSERT_TRUE(service);
    const auto argb = pixmap_of(bus_, *service);
    for (std::size_t i = 0; i < argb.size(); i += 4)
      ASSERT_EQ(std::vector<std::uint8_t>(argb.begin() + static_cast<std::ptrdiff_t>(i), argb.begin() + static_cast<std::ptrdiff_t>(i + 4)),
                (std::vector<std::uint8_t>{255, 255, 0, 0}));
  }
  app_.reset();
  ASSERT_TRUE(wait_until([&] { return bus_.registered_items().empty(); }));
  // A wide green picture: every pixel of the squeezed icon stays green.
  lumastra::image::write_screenshot_png("icon.ico", lumastra::image::blank(64, 16, {0, 200, 0, 255}));
  testing::internal::CaptureStdout();
  start_with_tray();
  const auto service = bus_.wait_for_item();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("✅ Tray icon'u icon.ico dosyasından yüklendi"), std::string::npos) << output;
  ASSERT_TRUE(service);
  const auto argb = pixmap_of(bus_, *service);
  EXPECT_EQ(std::vector<std::uint8_t>(argb.begin(), argb.begin() + 4), (std::vector<std::uint8_t>{255, 0, 200, 0}));
}

// The drawn icon is 16 pixels at 100 % and the size the tray asks for at the other scales, as
// Windows asks for 20, 24 and 32.
class TrayIconAtDpiTest : public AtDesktopDpi<TrayTest> {};
INSTANTIATE_AT_DESKTOP_DPIS(TrayIconAtDpiTest);

TEST_P(TrayIconAtDpiTest, TheDrawnIconHasTheSizeOfItsScale) {
  Watcher watcher(bus_);
  start_with_tray();
  const auto service = bus_.wait_for_item();
  ASSERT_TRUE(service);
  const auto pixmaps = bus_.item(*service)->getProperty("IconPixmap").onInterface("org.kde.StatusNotifierItem").get<std::vector<Pixmap>>();
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps.at(0).get<0>(), px(16));
  EXPECT_EQ(pixmaps.at(0).get<1>(), px(16));
  // The white ring of the drawn icon: blue at its corner, white 2 pixels of the scale in.
  const std::vector<std::uint8_t>& argb = pixmaps.at(0).get<2>();
  const auto at = [&](int x, int y) {
    const auto i = static_cast<std::size_t>((y * px(16) + x) * 4);
    return std::vector<std::uint8_t>(argb.begin() + static_cast<std::ptrdiff_t>(i), argb.begin() + static_cast<std::ptrdiff_t>(i + 4));
  };
  EXPECT_EQ(at(0, 0), (std::vector<std::uint8_t>{255, 0, 120, 212}));
  EXPECT_EQ(at(px(2), px(2)), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// A tray facility that never answers keeps neither the main window nor the event loop waiting.
class HangingTray final : public lumastra::platform::Tray {
 public:
  std::shared_ptr<lumastra::platform::TrayIcon> create_icon(lumastra::platform::TrayIconContent) override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return release_; });
    throw std::runtime_error("released");
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

TEST_F(TrayTest, AHangingTrayFacilityDoesNotHoldUpStartUp) {
  const auto tray = std::make_shared<HangingTray>();
  lumastra::platform::Facilities facilities;
  facilities.tray = tray;
  auto& app = start(facilities);
  EXPECT_EQ(app.root().call({"winfo", "viewable", "."}), "1");
  tray->release();
}

// Hiding takes the item out of the watcher's registry; showing puts it back.
TEST(SniIconTest, HidingLeavesTheWatcherAndShowingComesBack) {
  Bus bus;
  Watcher watcher(bus);
  lumastra::platform::SniTray tray;
  const auto icon = tray.create_icon({"korvelle_uploader", lumastra::image::blank(16, 16, {}), "Korvelle Uploader", {}});
  icon->run_detached();
  ASSERT_TRUE(bus.wait_for_item());
  icon->set_visible(false);
  EXPECT_TRUE(wait_until([&] { return bus.registered_items().empty(); }));
  icon->set_visible(true);
  EXPECT_TRUE(bus.wait_for_item());
  icon->stop();
  EXPECT_TRUE(wait_until([&] { return bus.registered_items().empty(); }));
}

}  // namespace

namespace {

// What the watcher announces, in order, heard on a connection and loop of the test's own.
class WatcherSignals {
 public:
  WatcherSignals() : connection_(sdbus::createSessionBusConnection()) {
    watcher_ = sdbus::createProxy(*connection_, watcher_name, "/StatusNotifierWatcher");
    for (const char* name : {"StatusNotifierItemRegistered", "StatusNotifierItemUnregistered"}) {
      watcher_->uponSignal(name).onInterface(watcher_name).call([this, name](const std::string&) {
        std::lock_guard lock(mutex_);
        heard_.emplace_back(name);
      });
    }
    watcher_->finishRegistration();
    connection_->enterEventLoopAsync();
  }
  ~WatcherSignals() { connection_->leaveEventLoop(); }

  std::vector<std::string> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IProxy> watcher_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

// Reads what the watcher holds at the moment of the capture, then fails it, so that nothing
// is uploaded.
class RegistryAtCapture final : public lumastra::platform::ScreenCapture {
 public:
  explicit RegistryAtCapture(Bus& bus) : bus_(bus) {}
  lumastra::image::Rgba capture() override {
    seen = bus_.registered_items();
    throw std::runtime_error("ekran okunamadı");
  }
  std::optional<std::vector<std::string>> seen;

 private:
  Bus& bus_;
};

// No tray shows the icon while the screen is read, and it comes back after a failed capture.
TEST_F(TrayTest, TheTrayCaptureTakesTheIconOffTheTrayAndBringsItBack) {
  Watcher watcher(bus_);
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  const auto capture = std::make_shared<RegistryAtCapture>(bus_);
  lumastra::platform::Facilities facilities;
  facilities.notifier = std::make_shared<lumastra::platform::DbusNotifier>();
  facilities.tray = std::make_shared<lumastra::platform::SniTray>();
  facilities.screen_capture = capture;
  // The capture's pause is what gives the watcher time to see the icon leave.
  auto& app = start(std::move(facilities), lumastra::AppOptions{});
  ASSERT_TRUE(bus_.wait_for_item());
  WatcherSignals signals;
  app.captures().take_screenshot();
  ASSERT_TRUE(serve_until_uploads_end());
  ASSERT_TRUE(capture->seen);
  EXPECT_TRUE(capture->seen->empty());
  EXPECT_TRUE(wait_until([&] { return signals.heard().size() >= 2; }));
  EXPECT_EQ(signals.heard(), (std::vector<std::string>{"StatusNotifierItemUnregistered", "StatusNotifierItemRegistered"}));
  EXPECT_TRUE(bus_.wait_for_item());
}

}  // namespace
