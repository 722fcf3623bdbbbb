// The tray icon in real tray hosts on the test desktop: gtk-sni-tray-standalone drawing the
// StatusNotifierItem, and trayer embedding the XEmbed icon when no watcher is on the bus. What
// the user sees is read from the screen; the menu is chosen as a user would.
#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "dunst.hpp"
#include "hosted_app_test.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "platform/tray/linux/desktop_tray.hpp"
#include "platform/tray/linux/xembed_icon.hpp"
#include "tk/loop.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
const std::string kBulkDialogTitle = "Toplu resim yükleme - Birden fazla dosya seçin";
const std::string kProgressTitle = "📁 Toplu Yükleme";
const std::string kResultsTitle = "✅ Toplu Yükleme Tamamlandı";
const std::string kSettingsTitle = "⚙️ Ayarlar";
const std::string kHostTitle = "gtk-sni-tray-standalone";
constexpr unsigned kBlue = 0x0078d4, kWhite = 0xffffff, kRed = 0xff0000, kGreen = 0x00c800, kMagenta = 0xc800c8;

bool bus_has(const std::string& name) {
  const auto connection = sdbus::createSessionBusConnection();
  const auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  bool owned = false;
  bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
  return owned;
}

std::vector<std::string> registered_items() {
  const auto connection = sdbus::createSessionBusConnection();
  const auto watcher = sdbus::createProxy(*connection, watcher_name, "/StatusNotifierWatcher");
  return watcher->getProperty("RegisteredStatusNotifierItems").onInterface(watcher_name).get<std::vector<std::string>>();
}

// The watcher takes its bus name before it makes its object: until then a read of its registry
// fails.
bool watcher_answers() {
  try {
    registered_items();
    return true;
  } catch (const sdbus::Error&) {
    return false;
  }
}

// Chooses a menu item over the bus, as the host does for a click in its menu.
void choose(int id) {
  std::string service;
  ASSERT_TRUE(eventually([&] {
    const auto items = registered_items();
    if (!items.empty()) service = items.front().substr(0, items.front().find('/'));
    return !service.empty();
  }));
  const auto connection = sdbus::createSessionBusConnection();
  const auto menu = sdbus::createProxy(*connection, service, "/MenuBar");
  menu->callMethod("Event")
      .onInterface("com.canonical.dbusmenu")
      .withArguments(std::int32_t{id}, std::string("clicked"), sdbus::Variant(std::int32_t{0}), std::uint32_t{0});
}

// The box around everything the bar shows beside its background, the colour of its far end,
// where no icon is packed.
std::optional<desktop::Box> icons_box(const lumastra::image::Rgba& bar) {
  const std::uint8_t* background = &bar.pixels[bar.pixels.size() - 4];
  std::optional<desktop::Box> box;
  for (int y = 0; y < bar.height; ++y)
    for (int x = 0; x < bar.width; ++x) {
      const std::uint8_t* p = &bar.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(bar.width) + static_cast<std::size_t>(x)) * 4];
      if (std::equal(p, p + 3, background)) continue;
      if (!box) box = desktop::Box{x, y, x, y};
      box->left = std::min(box->left, x);
      box->top = std::min(box->top, y);
      box->right = std::max(box->right, x);
      box->bottom = std::max(box->bottom, y);
    }
  return box;
}

// The host's registry and the host that draws the registered icons in a bar at the top.
class SniHost {
 public:
  SniHost() : watcher_({"status-notifier-watcher"}) {
    EXPECT_TRUE(eventually(watcher_answers));
    host_ = std::make_unique<ChildProcess>(std::vector<std::string>{"gtk-sni-tray-standalone"});
    EXPECT_TRUE(desktop::wait_for_window(kHostTitle));
  }
  static lumastra::image::Rgba bar() { return desktop::screenshot(*desktop::wait_for_window(kHostTitle, 5)); }
  // The bar once the host has finished laying it out. The host shows a new icon in two steps:
  // first in a box as wide as an empty image (16 px) that clips the icon it has already scaled
  // to the bar's height, then in a box of the icon's own size. Two reads in a row that agree are
  // past the first step; a single read can land on it.
  static lumastra::image::Rgba settled_bar() {
    lumastra::image::Rgba last = bar();
    eventually([&] {
      lumastra::image::Rgba now = bar();
      const bool same = now == last;
      last = std::move(now);
      return same;
    });
    return last;
  }
  static bool bar_is_empty() { return !icons_box(settled_bar()); }

 private:
  ChildProcess watcher_;
  std::unique_ptr<ChildProcess> host_;
};

// Whether the image holds a solid square of that colour and side.
bool has_square(const lumastra::image::Rgba& image, unsigned rgb, int side) {
  const auto is = [&](int x, int y) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4];
    return ((unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]) == rgb;
  };
  for (int top = 0; top + side <= image.height; ++top)
    for (int left = 0; left + side <= image.width; ++left) {
      bool solid = true;
      for (int y = top; solid && y < top + side; ++y)
        for (int x = left; solid && x < left + side; ++x) solid = is(x, y);
      if (solid) return true;
    }
  return false;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// X window ids of the windows named exactly `name`, in xdotool's decimal.
std::vector<std::string> windows_named(const std::string& name) {
  std::istringstream ids(run_command({"xdotool", "search", "--name", "^" + name + "$"}).output);
  std::vector<std::string> found;
  for (std::string id; ids >> id;) found.push_back(id);
  return found;
}

std::optional<desktop::Window> viewable_named(const std::string& name) {
  std::optional<desktop::Window> seen;
  eventually([&] {
    for (const std::string& id : windows_named(name))
      if (const auto window = desktop::refresh({id}); window && window->viewable) seen = window;
    return seen.has_value();
  });
  return seen;
}

// The window's ancestors up to the root, as xwininfo names them.
std::vector<std::string> ancestors(std::string id) {
  std::vector<std::string> found;
  for (int depth = 0; depth < 10; ++depth) {
    const std::string tree = run_command({"xwininfo", "-id", id, "-tree"}).output;
    const std::size_t at = tree.find("Parent window id: ");
    if (at == std::string::npos) break;
    const std::string line = first_line(tree.substr(at));
    if (line.find("(the root window)") != std::string::npos) break;
    std::istringstream(line.substr(18)) >> id;
    found.push_back(id);
  }
  return found;
}

void press(const desktop::Window& window, int x, int y, int button) {
  run_command({"xdotool", "mousemove", "--window", window.id, std::to_string(x), std::to_string(y), "click",
               std::to_string(button)});
}

// Waits, from a timer that also runs inside modal waits, for a window of that title to be
// on the screen, then answers Tk's dialogs with the paths given (none: cancel) and records the
// windows of `watched` titles seen on screen meanwhile.
class ScreenWatch {
 public:
  ScreenWatch(std::string dialog, std::vector<std::string> answer, std::vector<std::string> watched)
      : state_(std::make_shared<State>()) {
    state_->dialog = std::move(dialog);
    state_->answer = std::move(answer);
    state_->watched = std::move(watched);
    schedule(state_);
  }
  ~ScreenWatch() { state_->stopped = true; }
  bool dialog_seen() const { return state_->answerer != nullptr; }
  bool saw(const std::string& title) const {
    for (const auto& seen : state_->seen)
      if (seen == title) return true;
    return false;
  }

 private:
  struct State {
    std::string dialog;
    std::vector<std::string> answer;
    std::vector<std::string> watched;
    std::vector<std::string> seen;
    std::unique_ptr<lumastra::test::TkDialogAnswerer> answerer;
    bool stopped = false;
  };

  static void schedule(const std::shared_ptr<State>& state) {
    lumastra::tk::after(100ms, [state] {
      if (state->stopped) return;
      if (!state->answerer && desktop::wait_for_window(state->dialog, 0)) {
        state->answerer = std::make_unique<lumastra::test::TkDialogAnswerer>();
        state->answerer->answer_file_dialog(state->answer);
      }
      for (const std::string& title : state->watched)
        if (desktop::wait_for_window(title, 0)) state->seen.push_back(title);
      schedule(state);
    });
  }

  std::shared_ptr<State> state_;
};

class TrayDesktopTest : public HostedAppTest {
 protected:
  static lumastra::platform::Facilities tray_facilities() {
    lumastra::platform::Facilities facilities = desktop_facilities();
    facilities.tray = std::make_shared<lumastra::platform::DesktopTray>();
    facilities.screen_capture = std::make_shared<lumastra::platform::X11ScreenCapture>();
    return facilities;
  }

  void hide_main_window() {
    app_->root().root().withdraw();
    ASSERT_TRUE(serve_until([&] { return app_->root().call({"winfo", "viewable", "."}) == "0"; }));
  }

  fs::path make_image(const std::string& name) {
    const fs::path file = work_ / name;
    lumastra::image::write_screenshot_png(file, lumastra::image::blank(40, 30, {200, 80, 20, 255}));
    return file;
  }
};

// The pictures as the host draws them: the drawn frame, a picture squeezed into the square
// whatever its shape, a half-transparent one over the bar, and the red square of a damaged file.
// Each is read from the settled bar, and the next program starts once the host has taken the
// last one's icon off the bar.
TEST_F(TrayDesktopTest, TheHostDrawsTheIconOfEachPictureCase) {
  SniHost host;
  const auto shows = [](unsigned colour) {
    std::optional<desktop::Box> box;
    eventually([&] { return (box = desktop::find_colour(SniHost::settled_bar(), colour)).has_value(); });
    return box;
  };
  const auto restart = [&] {
    app_.reset();
    ASSERT_TRUE(eventually([] { return registered_items().empty(); }));
    ASSERT_TRUE(eventually(SniHost::bar_is_empty));
    start(tray_facilities());
  };

  start(tray_facilities());
  const auto frame = shows(kWhite), centre = shows(kBlue);
  ASSERT_TRUE(frame && centre);
  EXPECT_GE(frame->right - frame->left, 9);
  EXPECT_EQ(frame->right - frame->left, frame->bottom - frame->top);
  EXPECT_LT(centre->left, frame->left);
  EXPECT_GT(centre->right, frame->right);

  // A wide picture, green on its left half and magenta on its right: squeezed, each half fills
  // the icon's height and half of its width.
  lumastra::image::Rgba wide = lumastra::image::blank(64, 16, {0, 200, 0, 255});
  lumastra::image::fill_rect(wide, 32, 0, 63, 15, {200, 0, 200, 255});
  lumastra::image::write_screenshot_png("icon.ico", wide);
  restart();
  const auto left = shows(kGreen), right = shows(kMagenta);
  ASSERT_TRUE(left && right);
  EXPECT_GE(left->bottom - left->top, 2 * (left->right - left->left) - 2);
  EXPECT_EQ(left->bottom - left->top, right->bottom - right->top);
  EXPECT_LT(left->right, right->left);

  lumastra::image::write_screenshot_png("icon.ico", lumastra::image::blank(256, 256, {0, 200, 0, 255}));
  restart();
  const auto square = shows(kGreen);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->right - square->left, square->bottom - square->top);
  EXPECT_GE(square->right - square->left, 13);

  // Half-transparent magenta: the host lays it over its own background, so the icon's middle is
  // half of each. Alpha dropped, premultiplied twice or in the wrong byte shows another colour.
  const auto png = lumastra::image::encode_png(lumastra::image::blank(32, 32, {200, 0, 200, 128}));
  std::ofstream("icon.ico", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  restart();
  lumastra::image::Rgba drawn;
  std::optional<desktop::Box> icon;
  ASSERT_TRUE(eventually([&] { return (icon = icons_box(drawn = SniHost::settled_bar())).has_value(); }));
  const std::uint8_t* background = &drawn.pixels[drawn.pixels.size() - 4];
  const std::uint8_t* middle = &drawn.pixels[(static_cast<std::size_t>(icon->centre_y()) * static_cast<std::size_t>(drawn.width) + static_cast<std::size_t>(icon->centre_x())) * 4];
  for (int channel : {0, 1, 2}) {
    const int magenta = channel == 1 ? 0 : 200;
    EXPECT_NEAR(middle[channel], background[channel] + (magenta - background[channel]) * 128 / 255, 3) << "channel " << channel;
  }

  std::ofstream("icon.ico") << "bozuk";
  restart();
  EXPECT_TRUE(eventually([] { return has_square(SniHost::settled_bar(), kRed, 14); }));
}

// With no watcher on the bus, the icon docks in trayer; its first button shows the hidden main
// window and its menu's bulk item opens the file dialog on screen, even one Tk kept from a use
// while the main window was shown.
TEST_F(TrayDesktopTest, WithoutAWatcherTheIconDocksInTrayerAndServesClicksAndItsMenu) {
  ASSERT_FALSE(bus_has(watcher_name));
  ChildProcess trayer({"trayer"});
  ASSERT_TRUE(eventually([] { return lumastra::platform::XembedIcon::tray_manager_present(); }));
  auto& app = start_with_host(tray_facilities());
  {
    lumastra::test::TkDialogAnswerer cancel;
    app.uploads().bulk_upload();
    ASSERT_EQ(cancel.file_dialogs().size(), 1u);
  }

  const auto icon = viewable_named("korvelle_uploader");
  ASSERT_TRUE(icon);
  bool in_trayer = false;
  for (const std::string& id : ancestors(icon->id))
    in_trayer = in_trayer || run_command({"xprop", "-id", id, "WM_CLASS"}).output.find("\"trayer\"") != std::string::npos;
  EXPECT_TRUE(in_trayer);
  const lumastra::image::Rgba drawn = desktop::screenshot(*icon);
  const auto frame = desktop::find_colour(drawn, kWhite), centre = desktop::find_colour(drawn, kBlue);
  ASSERT_TRUE(frame && centre);
  EXPECT_EQ(frame->right - frame->left, 11);
  EXPECT_EQ(frame->bottom - frame->top, 11);
  EXPECT_EQ(centre->right - centre->left, 15);

  hide_main_window();
  press(*icon, icon->width / 2, icon->height / 2, 1);
  EXPECT_TRUE(serve_until([&] { return app.root().call({"winfo", "viewable", "."}) == "1"; }));

  hide_main_window();
  press(*icon, icon->width / 2, icon->height / 2, 3);
  const auto menu = viewable_named("korvelle_uploader menu");
  ASSERT_TRUE(menu);
  ScreenWatch watch(kBulkDialogTitle, {}, {});
  // The fourth of seven rows.
  press(*menu, menu->width / 2, menu->height * 7 / 14, 1);
  EXPECT_TRUE(serve_until([&] { return watch.dialog_seen(); }));
  EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone(kBulkDialogTitle, 0); }));
  EXPECT_EQ(app.root().call({"winfo", "viewable", "."}), "0");
}

// A pointer that rests on the docked icon shows its tooltip next to it, as the host of the
// StatusNotifierItem does; leaving the icon takes the tooltip away.
TEST_F(TrayDesktopTest, TheDockedIconShowsItsTooltipAfterAHover) {
  ASSERT_FALSE(bus_has(watcher_name));
  ChildProcess trayer({"trayer"});
  ASSERT_TRUE(eventually([] { return lumastra::platform::XembedIcon::tray_manager_present(); }));
  start_with_host(tray_facilities());
  const auto icon = viewable_named("korvelle_uploader");
  ASSERT_TRUE(icon);
  desktop::move_pointer_away();
  run_command({"xdotool", "mousemove", "--window", icon->id, std::to_string(icon->width / 2), std::to_string(icon->height / 2)});
  const auto tooltip = viewable_named("korvelle_uploader tooltip");
  ASSERT_TRUE(tooltip);
  // Beside the icon, not over it, and as wide as its one line of text.
  EXPECT_TRUE(tooltip->y >= icon->y + icon->height || tooltip->y + tooltip->height <= icon->y);
  EXPECT_LE(std::abs(tooltip->x + tooltip->width / 2 - (icon->x + icon->width / 2)), tooltip->width / 2 + 2);
  // Mapped is not yet drawn: the icon's loop paints the tooltip when it is exposed.
  std::optional<desktop::Box> paper, ink;
  ASSERT_TRUE(eventually([&] {
    const lumastra::image::Rgba drawn = desktop::screenshot(*tooltip);
    paper = desktop::find_colour(drawn, 0xffffe1);
    ink = desktop::find_colour(drawn, 0x212529);
    return paper && ink;
  }));
  // "Korvelle Uploader" in one line.
  EXPECT_GT(ink->right - ink->left, 80);

  desktop::move_pointer_away();
  EXPECT_TRUE(eventually([] {
    for (const std::string& id : windows_named("korvelle_uploader tooltip"))
      if (const auto window = desktop::refresh({id}); window && window->viewable) return false;
    return true;
  }));
}

// Commands from the tray while the main window is hidden: their windows and dialogs come on
// screen on their own, and the tray capture leaves the icon out of the picture.
TEST_F(TrayDesktopTest, TrayCommandsWithTheMainWindowHiddenShowTheirWindows) {
  SniHost host;
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  // The tray capture's pause is what lets the host take the icon off the bar before the capture.
  auto& app = start_with_host(tray_facilities(), nlohmann::json::object(), lumastra::AppOptions{});
  ASSERT_TRUE(eventually([] { return desktop::find_colour(SniHost::bar(), kBlue).has_value(); }));
  {
    lumastra::test::TkDialogAnswerer cancel;
    app.uploads().bulk_upload();
  }
  hide_main_window();

  host_->set_behaviour({{"mode", "normal"}, {"delay_ms", 400}});
  const std::vector<std::string> files = {make_image("a.png").string(), make_image("b.png").string(),
                                          make_image("c.png").string()};
  {
    ScreenWatch watch(kBulkDialogTitle, files, {kProgressTitle});
    choose(4);
    ASSERT_TRUE(serve_until([&] { return watch.dialog_seen(); }));
    EXPECT_TRUE(serve_until([] { return desktop::wait_for_window(kResultsTitle, 0).has_value(); }));
    EXPECT_TRUE(watch.saw(kProgressTitle));
  }
  EXPECT_EQ(host_->requests().size(), 3u);
  host_->set_behaviour({{"mode", "normal"}});

  choose(6);
  choose(6);
  EXPECT_TRUE(serve_until([] { return desktop::wait_for_count(kSettingsTitle, 2, 0); }));

  const std::size_t before = host_->requests().size();
  choose(2);
  ASSERT_TRUE(serve_until([&] { return host_->requests().size() == before + 1; }));
  const std::string sent = host_->requests().back()["file"]["filename"];
  ASSERT_TRUE(serve_until([&] { return fs::exists(app.upload_dir() / sent); }));
  const lumastra::image::Rgba screen = lumastra::image::load_rgba(app.upload_dir() / sent);
  const auto bar = desktop::wait_for_window(kHostTitle, 0);
  ASSERT_TRUE(bar);
  lumastra::image::Rgba bar_in_capture = lumastra::image::blank(bar->width, bar->height, {});
  for (int y = 0; y < bar->height; ++y)
    std::copy_n(&screen.pixels[(static_cast<std::size_t>(bar->y + y) * 1920 + static_cast<std::size_t>(bar->x)) * 4],
                bar->width * 4, &bar_in_capture.pixels[static_cast<std::size_t>(y * bar->width) * 4]);
  EXPECT_FALSE(desktop::find_colour(bar_in_capture, kBlue));
  // The icon comes back in a step the upload's thread hands to the UI thread: serve it.
  EXPECT_TRUE(serve_until([] { return desktop::find_colour(SniHost::bar(), kBlue).has_value(); }));
}

}  // namespace
