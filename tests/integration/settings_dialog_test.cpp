/*
 * Drives the program's settings dialog inside the test process, through HostedAppTest, on a real
 * desktop: xdotool sends clicks and keys, xclip reads the clipboard and screenshots give colours.
 * Each test writes a configuration record, starts the program, opens the dialog through
 * show_settings and reaches widgets by dotted paths below settings_frame. It then checks the
 * widget table, scaling, placement, grabs and what a save leaves behind: the in-memory record,
 * desktop_config.json and the login entry under XDG_CONFIG_HOME/autostart. Notifications are read
 * from a Dunst instance, or caught as message boxes by TkDialogAnswerer. Failure cases spoil
 * folders first and expect the dialog to report the error and keep the user's choices.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "dunst.hpp"
#include "hosted_app_test.hpp"
#include "output_and_packing.hpp"
#include "platform/autostart/login_start.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "platform/hotkey/linux/xi2_hotkey.hpp"
#include "scoped_env.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::Config;
using lumastra::tk::Widget;
using nlohmann::json;
using namespace std::chrono_literals;

// Window titles the tests match, both through the window manager and through wm title.
const std::string kTitle = "⚙️ Ayarlar";
const std::string kScreenshotTitle = "📷 Ekran Görüntüsü Yüklendi";

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the clipboard selection through xclip, so it sees whichever client owns it, not only the
// program.
std::string clipboard() { return run_command({"xclip", "-o", "-selection", "clipboard"}).output; }

unsigned pixel_at(const lumastra::image::Rgba& shot, int x, int y) {
  const std::uint8_t* pixel = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 4];
  // Packs red, green and blue into 0xRRGGBB and drops alpha, so results compare directly with the
  // dialog's hex colours.
  return (unsigned{pixel[0]} << 16) | (unsigned{pixel[1]} << 8) | pixel[2];
}

// Clicks at a point of the screen, as a user would.
void click_at(int x, int y) {
  // Real input through the X server, so Tk grabs and window stacking apply, unlike invoking the
  // widget.
  run_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void click_widget(const Widget& widget) {
  // Aims at the widget's middle in root coordinates.
  click_at(widget.winfo_int("rootx") + widget.winfo_int("width") / 2,
           widget.winfo_int("rooty") + widget.winfo_int("height") / 2);
}

// Holds the clipboard with a text, as another program would.
class ClipboardHolder {
 public:
  // -quiet keeps xclip in the foreground serving the selection, so it holds the clipboard while
  // the child process runs.
  explicit ClipboardHolder(const std::string& text)
      : process_({"xclip", "-i", "-selection", "clipboard", "-quiet"}, text) {}

 private:
  ChildProcess process_;
};

// A folder that no one may add to, whoever runs the test: root passes over permission bits,
// not over the immutable flag.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    // Keeps read and search but drops write, so nothing can be created inside.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    // Only root needs the immutable flag, and only root can set it.
    if (::geteuid() == 0) run_command({"chattr", "+i", folder_.string()});
  }
  ~ReadOnlyFolder() {
    // The flag comes off first: while it is set, the mode cannot be changed back either.
    if (::geteuid() == 0) run_command({"chattr", "-i", folder_.string()});
    fs::permissions(folder_, fs::perms::owner_all);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  fs::path folder_;
};

// The settings dialog in the test's own process, with an autostart folder of the test's.
class SettingsDialogTest : public HostedAppTest {
 protected:
  void SetUp() override {
    HostedAppTest::SetUp();
    // The autostart folder sits under the test's folder. XDG_CONFIG_HOME is pointed there next, so
    // the entry never lands in the real account's folder.
    autostart_ = work_ / "config" / "autostart";
    fs::create_directories(autostart_);
    ::setenv("XDG_CONFIG_HOME", (work_ / "config").c_str(), 1);
  }

  void TearDown() override {
    // Destroys any toplevel of the program's class still open, dialogs or result windows, while
    // the interpreter is alive and before the base tears the program down.
    if (app_ && app_->root().alive())
      for (const Widget& child : app_->root().root().children())
        if (child.winfo("class") == "Lumastra") child.destroy();
    ::unsetenv("XDG_CONFIG_HOME");
    HostedAppTest::TearDown();
  }

  // Starts the program with a configuration file of exactly `config`.
  lumastra::ModernImageUploader& start_with(const Config& config, lumastra::platform::Facilities facilities = {}) {
    // Written before start so the program reads this exact record. The name is relative, so the
    // file goes in the current folder.
    std::ofstream("korvelle_config.json") << config.dump();
    return start(std::move(facilities));
  }

  // The real facilities, the Print Screen key among them, registered with the start.
  lumastra::ModernImageUploader& start_with_hotkey(const Config& config) {
    lumastra::platform::Facilities facilities = desktop_facilities();
    // Print Screen needs a real hotkey and screen grabber; the rest comes from desktop_facilities.
    facilities.hotkey = std::make_shared<lumastra::platform::Xi2Hotkey>();
    facilities.screen_capture = std::make_shared<lumastra::platform::X11ScreenCapture>();
    return start_with(config, std::move(facilities));
  }

  Config host_config() const {
    Config config = lumastra::default_config();
    // Points uploads at the test's host.
    config["server_url"] = host_->base_url();
    config["upload_endpoint"] = host_->upload_endpoint();
    return config;
  }

  // The dialog the last show_settings opened.
  Widget open_dialog() {
    app_->settings().show_settings();
    ++dialogs_;
    // The first dialog is looked up as .settings_window and the nth after it as
    // .settings_window<n>. Tests that restart the program reset dialogs_ to 0 so the numbering
    // starts over.
    return Widget(app_->root(), dialogs_ == 1 ? ".settings_window" : ".settings_window" + std::to_string(dialogs_));
  }

  // Walks the path one name at a time from settings_frame. "startup_frame.startup_check" goes to
  // startup_frame, then to its child startup_check; an empty path returns settings_frame itself.
  static Widget part(const Widget& dialog, const std::string& path) {
    Widget widget = dialog.child("settings_frame");
    std::size_t from = 0;
    while (from < path.size()) {
      const std::size_t dot = path.find('.', from);
      widget = widget.child(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
      from = dot == std::string::npos ? path.size() : dot + 1;
    }
    return widget;
  }

  static std::string variable_of(const Widget& check) {
    // Reads the Tcl variable bound to a check button: "1" when ticked, "0" when not.
    return check.interp().call({"set", check.cget("-variable")});
  }

  // invoke runs the button's command at once, without a click, so the next line can check the
  // outcome.
  static void save(const Widget& dialog) { part(dialog, "save_btn").call({"invoke"}); }

  // Presses Print Screen and waits for the screenshot's result window.
  void press_print_and_wait() {
    // Fails at once if xdotool cannot send the key; otherwise serves events until a program window
    // carries the screenshot title.
    ASSERT_EQ(run_command({"xdotool", "key", "Print"}).exit_code, 0);
    ASSERT_TRUE(serve_until([&] {
      for (const Widget& child : app_->root().root().children())
        if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == kScreenshotTitle) return true;
      return false;
    }));
  }

  // Centred as the user sees it: the program asks for the frame's corner at the centred place,
  // and a window manager that places a new window itself centres the frame it made. Either way
  // the client area's middle lies within the decoration's size of the screen's middle.
  static void expect_centred(const desktop::Window& window) {
    // For a 500 by 450 window the requested corner is (710, 315). The middle must land within 2
    // pixels across and within 22 down, the room a title bar takes.
    const desktop::Window placed = desktop::wait_for_frame_at(window, (1920 - 500) / 2, (1080 - 450) / 2);
    EXPECT_LE(std::abs(placed.x + 250 - 960), 2) << placed.x;
    EXPECT_LE(std::abs(placed.y + 225 - 540), 22) << placed.y;
  }

  // Where the login entry goes under the test's XDG_CONFIG_HOME.
  fs::path autostart_;
  // Dialogs opened since the current program started; open_dialog derives the newest path from it.
  int dialogs_ = 0;
};

TEST_F(SettingsDialogTest, WindowAndWidgetsStandAsTheTableSaysForARecordWithoutAutoStartup) {
  Config config = lumastra::default_config();
  // Without the key, the start-up box must show unticked, and opening the dialog must not add the
  // key to the record.
  config.erase("auto_startup");
  auto& app = start_with(config);
  serve(200ms);
  const Widget dialog = open_dialog();
  serve(300ms);

  EXPECT_EQ(dialog.winfo("class"), "Lumastra");
  EXPECT_EQ(dialog.run({"wm", "title", dialog}), kTitle);
  EXPECT_EQ(dialog.run({"wm", "resizable", dialog}), "0 0");
  // Transient for the main window "." and holding a local grab, so the rest of the program takes
  // no input while the dialog is open.
  EXPECT_EQ(dialog.run({"wm", "transient", dialog}), ".");
  EXPECT_EQ(dialog.run({"grab", "current"}), dialog.path());
  EXPECT_EQ(dialog.run({"grab", "status", dialog}), "local");
  EXPECT_EQ(dialog.cget("-bg"), "#ffffff");
  // No handler is bound for the close button, so the window manager's close destroys the dialog
  // with Tk's default.
  EXPECT_EQ(dialog.run({"wm", "protocol", dialog, "WM_DELETE_WINDOW"}), "");
  const auto seen = desktop::wait_for_window(kTitle);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->width, 500);
  EXPECT_EQ(seen->height, 450);
  expect_centred(*seen);

  // One row per widget: its path below settings_frame, its Tk class, option values as cget returns
  // them and pack options as pack info returns them.
  struct Row {
    std::string path;
    const char* kind;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> packing;
  };
  const std::string info_text = "💡 Otomatik başlatma seçeneği oturum başlangıç klasörüne kısayol ekler.\n"
                                "Uygulama arka planda tray modunda çalışır ve Print Screen tuşu ile ekran görüntüsü alabilirsiniz.";
  const Row rows[] = {
      {"", "Frame", {{"-bg", "#ffffff"}, {"-padx", "20"}, {"-pady", "20"}}, {{"-fill", "both"}, {"-expand", "1"}}},
      {"title_label", "Label", {{"-text", "🔧 Ayarlar"}, {"-font", "{Segoe UI} 16 bold"}, {"-bg", "#ffffff"}, {"-fg", "#212529"}}, {{"-pady", "0 10"}}},
      {"copy_frame", "Frame", {{"-bg", "#ffffff"}}, {{"-fill", "x"}, {"-pady", "10"}}},
      {"copy_frame.copy_check", "Checkbutton",
       {{"-text", "Yükleme sonrası linki otomatik kopyala"}, {"-font", "{Segoe UI} 10 bold"}, {"-bg", "#ffffff"}, {"-fg", "#212529"}, {"-selectcolor", "#ffffff"}},
       {{"-anchor", "w"}}},
      {"copy_frame.copy_info", "Label",
       {{"-text", "   Resim yüklendikten sonra link otomatik olarak panoya kopyalanır"}, {"-font", "{Segoe UI} 8"}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}},
       {{"-anchor", "w"}, {"-padx", "20 0"}}},
      {"separator1", "Frame", {{"-bg", "#dee2e6"}, {"-height", "1"}}, {{"-fill", "x"}, {"-pady", "10"}}},
      {"startup_frame", "Frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-pady", "10"}, {"-padx", "5"}}},
      {"startup_frame.startup_check", "Checkbutton",
       {{"-text", "🚀 Sistem açılışında otomatik başlat"}, {"-font", "{Segoe UI} 11 bold"}, {"-bg", "#f8f9fa"}, {"-fg", "#0078d4"}, {"-selectcolor", "#ffffff"}},
       {{"-anchor", "w"}, {"-padx", "10"}, {"-pady", "10 5"}}},
      {"startup_frame.startup_info", "Label",
       {{"-text", "   Uygulama oturum açılışında tray modunda çalışır"}, {"-font", "{Segoe UI} 9"}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"}},
       {{"-anchor", "w"}, {"-padx", "30 10"}, {"-pady", "0 10"}}},
      {"separator2", "Frame", {{"-bg", "#dee2e6"}, {"-height", "1"}}, {{"-fill", "x"}, {"-pady", "10"}}},
      {"info_frame", "Frame", {{"-bg", "#e3f2fd"}, {"-relief", "solid"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-pady", "0 15"}, {"-padx", "5"}}},
      {"info_frame.info_label", "Label",
       {{"-text", info_text}, {"-font", "{Segoe UI} 9"}, {"-bg", "#e3f2fd"}, {"-fg", "#1565c0"}, {"-wraplength", "400"}, {"-justify", "left"}},
       {{"-padx", "15"}, {"-pady", "15"}}},
      {"save_btn", "Button",
       {{"-text", "💾 Ayarları Kaydet"}, {"-font", "{Segoe UI} 11 bold"}, {"-bg", "#0078d4"}, {"-fg", "white"}, {"-relief", "flat"}, {"-bd", "0"},
        {"-activebackground", "#106ebe"}, {"-activeforeground", "white"}, {"-padx", "25"}, {"-pady", "12"}},
       {{"-pady", "10 0"}}},
  };
  const int left = dialog.winfo_int("rootx");
  const int top = dialog.winfo_int("rooty");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Widget widget = part(dialog, row.path);
    ASSERT_TRUE(widget.exists());
    EXPECT_EQ(widget.winfo("class"), row.kind);
    for (const auto& [option, value] : row.options) EXPECT_EQ(widget.cget(option), value) << option;
    const auto packing = pack_info(widget);
    for (const auto& [option, value] : row.packing) EXPECT_EQ(packing.at(option), value) << option;
    // Whole inside the window.
    const int x = widget.winfo_int("rootx") - left;
    const int y = widget.winfo_int("rooty") - top;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + widget.winfo_int("width"), 500);
    EXPECT_LE(y + widget.winfo_int("height"), 450);
    EXPECT_EQ(widget.winfo("ismapped"), "1");
  }
  // Height equals requested height, so the frame gives the button all the room it asks for.
  EXPECT_EQ(part(dialog, "save_btn").winfo_int("height"), part(dialog, "save_btn").winfo_int("reqheight"));
  // The two choices as the record holds them: copying on, no auto-start key.
  EXPECT_EQ(variable_of(part(dialog, "copy_frame.copy_check")), "1");
  // The default record ticks copying; the start-up box reads 0 since the key is absent.
  EXPECT_EQ(variable_of(part(dialog, "startup_frame.startup_check")), "0");
  EXPECT_FALSE(app.config().contains("auto_startup"));
}

// At each scale the dialog is its size times the scale, centred, with every text whole and the
// save button whole on the screen.
class SettingsDialogAtDpiTest : public AtDesktopDpi<SettingsDialogTest> {};
INSTANTIATE_AT_DESKTOP_DPIS(SettingsDialogAtDpiTest);

TEST_P(SettingsDialogAtDpiTest, EveryPartStandsWholeAtItsScale) {
  start_with(lumastra::default_config());
  serve(200ms);
  const Widget dialog = open_dialog();
  const auto seen = desktop::wait_for_window(kTitle);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->width, px(500));
  EXPECT_EQ(seen->height, px(450));
  // px scales a size to the current DPI; the corner is where a centred window of the scaled size
  // belongs.
  const desktop::Window placed = desktop::wait_for_frame_at(*seen, (1920 - px(500)) / 2, (1080 - px(450)) / 2);
  serve(300ms);
  // Moves the pointer off so no hover colour changes the button in the shot.
  desktop::move_pointer_away();
  serve(100ms);
  expect_texts_whole(dialog);
  // The wrap width scales like every other size.
  EXPECT_EQ(part(dialog, "info_frame.info_label").cget("-wraplength"), std::to_string(px(400)));
  expect_whole_button(desktop::screenshot(placed), part(dialog, "save_btn"), 0x0078d4);
}

// Reads the screen 3 pixels in from each part's top-left corner (a thin line at its top), and
// the check boxes' indicators: each box is white when unticked and shows its check when ticked.
TEST_F(SettingsDialogTest, ColoursOnTheScreen) {
  start_with(lumastra::default_config());
  serve(200ms);
  const Widget dialog = open_dialog();
  const auto seen = desktop::wait_for_window(kTitle);
  ASSERT_TRUE(seen);
  desktop::wait_for_frame_at(*seen, (1920 - 500) / 2, (1080 - 450) / 2);
  serve(300ms);
  desktop::move_pointer_away();
  // A whole-screen shot, so winfo rootx and rooty serve directly as coordinates in it.
  const desktop::Window screen{"root", 0, 0, 1920, 1080};
  auto shot = desktop::screenshot(screen);
  struct Spot {
    std::string path;
    unsigned colour;
  };
  const Spot spots[] = {
      {"", 0xffffff},           {"copy_frame", 0xffffff},  {"separator1", 0xdee2e6}, {"startup_frame", 0xf8f9fa},
      {"separator2", 0xdee2e6}, {"info_frame", 0xe3f2fd},  {"save_btn", 0x0078d4},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.path);
    const Widget widget = part(dialog, spot.path);
    const int x = widget.winfo_int("rootx") + 3;
    // Separators are one pixel high, so 3 pixels down would fall on what lies below; for them the
    // top row is read.
    const int y = widget.winfo_int("height") <= 2 ? widget.winfo_int("rooty") : widget.winfo_int("rooty") + 3;
    EXPECT_EQ(pixel_at(shot, x, y), spot.colour) << std::hex << pixel_at(shot, x, y);
  }
  // The two boxes are drawn with a solid border of a darker shade.
  for (const char* framed : {"startup_frame", "info_frame"}) {
    const Widget frame = part(dialog, framed);
    // Middle of the left edge, where the border runs. Both backgrounds have blue near 0xff (0xfa
    // and 0xfd), so a blue channel below 0xc0 marks the darker border.
    const unsigned border = pixel_at(shot, frame.winfo_int("rootx"), frame.winfo_int("rooty") + frame.winfo_int("height") / 2);
    EXPECT_LT(border & 0xff, 0xc0u) << framed << std::hex << " " << border;
  }

  // The indicator of a box: the square of its indicator colour at the left of the check box.
  auto indicator = [&](const Widget& check, unsigned colour) {
    // A strip 30 pixels wide at the check button's left, its full height. The box returned bounds
    // every pixel of the colour found there, or is empty if none is.
    const desktop::Window area{"root", check.winfo_int("rootx"), check.winfo_int("rooty"), 30, check.winfo_int("height")};
    std::optional<desktop::Box> box;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x)
        if (pixel_at(shot, x, y) == colour) {
          if (!box) box = desktop::Box{x, y, x, y};
          box->left = std::min(box->left, x), box->top = std::min(box->top, y);
          box->right = std::max(box->right, x), box->bottom = std::max(box->bottom, y);
        }
    return box;
  };
  // Pixels of another colour inside the indicator's square: its check.
  auto checked = [&](const desktop::Box& box, unsigned colour) {
    // Only pixels strictly inside the box's edges count, so the outline itself never reads as a
    // check.
    for (int y = box.top + 1; y < box.bottom; ++y)
      for (int x = box.left + 1; x < box.right; ++x)
        if (pixel_at(shot, x, y) != colour) return true;
    return false;
  };
  const Widget copy_check = part(dialog, "copy_frame.copy_check");
  const Widget startup_check = part(dialog, "startup_frame.startup_check");
  // The copy box stands on white: its indicator's square is found by the dark shade of its
  // sunken border, at its top and left.
  const auto copy_border = indicator(copy_check, 0x999999);
  const auto startup_box = indicator(startup_check, 0xffffff);
  ASSERT_TRUE(copy_border && startup_box);
  // The border gives the top and left edges; one more pixel right and down takes in the square
  // they outline.
  const auto copy_box = std::optional<desktop::Box>({copy_border->left, copy_border->top, copy_border->right + 1, copy_border->bottom + 1});
  EXPECT_GE(copy_box->right - copy_box->left, 6);
  EXPECT_GE(startup_box->right - startup_box->left, 6);
  // The default record ticks copying and leaves start-up off.
  EXPECT_TRUE(checked(*copy_box, 0xffffff));
  EXPECT_FALSE(checked(*startup_box, 0xffffff));

  // Toggled through Tk directly. After a redraw, the squares found in the first shot must show the
  // opposite states.
  copy_check.call({"deselect"});
  startup_check.call({"select"});
  serve(300ms);
  shot = desktop::screenshot(screen);
  EXPECT_FALSE(checked(*copy_box, 0xffffff));
  EXPECT_TRUE(checked(*startup_box, 0xffffff));
}

TEST_F(SettingsDialogTest, ClosingThroughTheTitleBarChangesNothing) {
  auto& app = start_with(lumastra::default_config());
  // Catches message boxes, so the test can check that none was shown.
  lumastra::test::TkDialogAnswerer answerer;
  const Config before = app.config();
  const Widget dialog = open_dialog();
  part(dialog, "copy_frame.copy_check").call({"deselect"});
  part(dialog, "startup_frame.startup_check").call({"select"});
  const auto seen = desktop::wait_for_window(kTitle);
  ASSERT_TRUE(seen);
  // Closes through the window manager, as the title bar's button would.
  desktop::close(*seen);
  ASSERT_TRUE(serve_until([&] { return !dialog.exists(); }));
  EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone(kTitle, 0); }));
  EXPECT_EQ(app.config(), before);
  // No settings file and no login entry: closing must not save the changed boxes.
  EXPECT_FALSE(fs::exists("desktop_config.json"));
  EXPECT_TRUE(fs::is_empty(autostart_));
  EXPECT_TRUE(answerer.message_boxes().empty());
  // The grab goes with the dialog.
  EXPECT_EQ(dialog.run({"grab", "current"}), "");
}

TEST_F(SettingsDialogTest, TwoDialogsOpenAtOnceAndTheSecondTakesTheGrab) {
  start_with(lumastra::default_config());
  const Widget first = open_dialog();
  const Widget second = open_dialog();
  // Both titles must be on screen before the grab is checked.
  ASSERT_TRUE(serve_until([] { return desktop::wait_for_count(kTitle, 2, 0); }));
  EXPECT_EQ(second.run({"grab", "current"}), second.path());
  // Side by side, so that each can be clicked.
  first.geometry("+100+100");
  second.geometry("+1000+100");
  serve(500ms);
  const Widget first_check = part(first, "copy_frame.copy_check");
  const Widget second_check = part(second, "copy_frame.copy_check");
  // The second dialog holds the grab, so a click on the first reaches nothing and its box stays
  // ticked as the default record has it.
  click_widget(first_check);
  serve(300ms);
  EXPECT_EQ(variable_of(first_check), "1");
  // A click inside the grab unticks the second box and leaves the first dialog's variable alone:
  // each dialog has its own.
  click_widget(second_check);
  serve(300ms);
  EXPECT_EQ(variable_of(second_check), "0");
  EXPECT_EQ(variable_of(first_check), "1");
}

TEST_F(SettingsDialogTest, WithTheMainWindowHiddenTheDialogStillAppearsCentredWithTheGrab) {
  auto& app = start_with(lumastra::default_config());
  app.main_window().hide_window();
  // Waits until the main window's title is gone from the screen.
  ASSERT_TRUE(serve_until([] { return desktop::wait_until_gone("Korvelle Uploader", 0); }));
  const Widget dialog = open_dialog();
  ASSERT_TRUE(serve_until([] { return desktop::wait_for_window(kTitle, 0).has_value(); }));
  const auto seen = desktop::wait_for_window(kTitle);
  ASSERT_TRUE(seen);
  expect_centred(*seen);
  // With the main window hidden, the dialog has no master, yet it must still be viewable, centred
  // and holding the grab.
  EXPECT_EQ(dialog.run({"wm", "transient", dialog}), "");
  EXPECT_EQ(dialog.run({"grab", "current"}), dialog.path());
  EXPECT_EQ(dialog.winfo("viewable"), "1");
}

// A save with the mouse: the record and the file hold the choices, the entry is written, both
// toasts show and the dialog goes. A restart shows the choices again, and Print Screen
// follows the saved copy choice.
TEST_F(SettingsDialogTest, SavedChoicesReachTheFileTheEntryAndTheNextStart) {
  Dunst dunst;
  // The notification service must be up, since the toasts are read from it here rather than from
  // message boxes.
  ASSERT_TRUE(dunst.ready());
  auto& app = start_with(host_config(), desktop_facilities());
  const Widget dialog = open_dialog();
  ASSERT_TRUE(serve_until([] { return desktop::wait_for_window(kTitle, 0).has_value(); }));
  serve(300ms);
  // Real clicks: copying goes from ticked to unticked, start-up from unticked to ticked.
  click_widget(part(dialog, "copy_frame.copy_check"));
  serve(200ms);
  click_widget(part(dialog, "startup_frame.startup_check"));
  serve(200ms);
  click_widget(part(dialog, "save_btn"));
  ASSERT_TRUE(serve_until([&] { return !dialog.exists(); }));

  Config expected = host_config();
  expected["auto_copy_link"] = false;
  expected["auto_startup"] = true;
  EXPECT_EQ(app.config(), expected);
  // The file must hold exactly the text that settings_text makes from the expected record.
  EXPECT_EQ(read_text("desktop_config.json"), lumastra::settings_text(expected));
  EXPECT_EQ(read_text(autostart_ / "Lumastra.desktop"),
            lumastra::platform::login_entry_text(fs::read_symlink("/proc/self/exe")));
  const auto enabled = wait_for_toast(dunst, "✅ Otomatik Başlatma");
  ASSERT_TRUE(enabled);
  EXPECT_EQ(shown_text(enabled->at("message").at("data")), "✅ Otomatik Başlatma\nSistem açılışında otomatik başlatma aktif");
  const auto saved = wait_for_toast(dunst, "✅ Kaydedildi!");
  ASSERT_TRUE(saved);
  EXPECT_EQ(shown_text(saved->at("message").at("data")), "✅ Kaydedildi!\nAyarlar başarıyla kaydedildi");
  EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone(kTitle, 0); }));

  // A new program with dialog numbering from 1. start_with_hotkey writes the plain host record, so
  // choices seen next come from the saved settings, not from the configuration file.
  app_.reset();
  dialogs_ = 0;
  auto& again = start_with_hotkey(host_config());
  EXPECT_FALSE(again.config()["auto_copy_link"].get<bool>());
  EXPECT_TRUE(again.config()["auto_startup"].get<bool>());
  const Widget reopened = open_dialog();
  EXPECT_EQ(variable_of(part(reopened, "copy_frame.copy_check")), "0");
  EXPECT_EQ(variable_of(part(reopened, "startup_frame.startup_check")), "1");
  reopened.destroy();

  const std::string marker = "başka bir programın panosu";
  ClipboardHolder holder(marker);
  // Waits until xclip really owns the clipboard before pressing the key.
  ASSERT_TRUE(eventually([&] { return clipboard() == marker; }));
  press_print_and_wait();
  // Copying is off, so the upload's link must not replace the other program's text.
  EXPECT_EQ(clipboard(), marker);
}

// The write fails: the box, the dialog open with the user's choices, the entry as it was, no
// notification; the record holds the choices, so Print Screen already follows them.
TEST_F(SettingsDialogTest, AFailedWriteLeavesTheDialogOpenAndTheEntryAlone) {
  struct Case {
    const char* what;
    // Makes the settings write fail. It returns a ReadOnlyFolder that undoes the change when
    // dropped, or null when nothing needs undoing.
    std::function<std::unique_ptr<ReadOnlyFolder>(const fs::path&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"a read-only folder", [](const fs::path& work) { return std::make_unique<ReadOnlyFolder>(work); }, ""},
      {"a folder in the file's place",
       [](const fs::path&) {
         // A folder under the settings file's name makes writing it fail with "Is a directory".
         fs::create_directory("desktop_config.json");
         return std::unique_ptr<ReadOnlyFolder>();
       },
       "desktop_config.json: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config config = host_config();
    config["auto_startup"] = true;
    auto& app = start_with_hotkey(config);
    const std::string old_entry = "[Desktop Entry]\nType=Application\nName=Önceki\nExec=true\n";
    // An older entry, which must survive the failed save even though start-up gets switched off.
    std::ofstream(autostart_ / "Lumastra.desktop", std::ios::binary) << old_entry;
    const auto spoiled = c.spoil(work_);
    if (spoiled) {
      // Confirms the folder really refuses a new file before the test relies on that.
      ASSERT_FALSE(std::ofstream(work_ / "probe"));
    }
    lumastra::test::TkDialogAnswerer answerer;

    const Widget dialog = open_dialog();
    part(dialog, "copy_frame.copy_check").call({"deselect"});
    part(dialog, "startup_frame.startup_check").call({"deselect"});
    save(dialog);

    ASSERT_EQ(answerer.message_boxes().size(), 1u);
    const auto& box = answerer.message_boxes()[0];
    EXPECT_EQ(box.title, "Hata");
    EXPECT_EQ(box.icon, "error");
    EXPECT_TRUE(box.message.starts_with("Ayarlar kaydedilemedi: ")) << box.message;
    // Exactly one error box, whose message starts with the fixed prefix and holds the case's
    // reason.
    EXPECT_NE(box.message.find(c.reason), std::string::npos) << box.message;
    EXPECT_TRUE(dialog.exists());
    EXPECT_EQ(dialog.winfo("viewable"), "1");
    EXPECT_EQ(variable_of(part(dialog, "copy_frame.copy_check")), "0");
    EXPECT_EQ(variable_of(part(dialog, "startup_frame.startup_check")), "0");
    // The entry must stay as it was, with no removal or rewrite, after the settings write fails.
    EXPECT_EQ(read_text(autostart_ / "Lumastra.desktop"), old_entry);
    EXPECT_FALSE(fs::is_regular_file("desktop_config.json"));
    // The record already holds the unticked choices although no file was written.
    EXPECT_FALSE(app.config()["auto_copy_link"].get<bool>());
    EXPECT_FALSE(app.config()["auto_startup"].get<bool>());

    dialog.destroy();
    const std::string marker = "önceki pano";
    ClipboardHolder holder(marker);
    ASSERT_TRUE(eventually([&] { return clipboard() == marker; }));
    // Copying is off in the record, so Print Screen must leave the other program's text on the
    // clipboard.
    press_print_and_wait();
    EXPECT_EQ(clipboard(), marker);
    // Per-case cleanup, so the next case gets a fresh program, no entry, no settings file and
    // dialog numbering from 1. The ReadOnlyFolder is undone at the end of the iteration.
    for (const Widget& child : app.root().root().children())
      if (child.winfo("class") == "Lumastra") child.destroy();
    app_.reset();
    dialogs_ = 0;
    fs::remove_all(autostart_ / "Lumastra.desktop");
    fs::remove_all("desktop_config.json");
  }
}

// Notifications show as boxes here: no notification service runs.
TEST_F(SettingsDialogTest, AutoStartWritesAndRemovesTheEntry) {
  start_with(lumastra::default_config(), desktop_facilities());
  lumastra::test::TkDialogAnswerer answerer;
  const fs::path entry = autostart_ / "Lumastra.desktop";
  // Opens a fresh dialog, sets only the start-up box and saves; on success the dialog must be gone
  // at once.
  auto save_with = [&](bool startup) {
    const Widget dialog = open_dialog();
    part(dialog, "startup_frame.startup_check").call({startup ? "select" : "deselect"});
    save(dialog);
    EXPECT_FALSE(dialog.exists());
  };
  auto boxes = [&] {
    std::vector<std::string> seen;
    for (const auto& box : answerer.message_boxes()) seen.push_back(box.title + " | " + box.message);
    return seen;
  };
  const std::string on = "✅ Otomatik Başlatma | Sistem açılışında otomatik başlatma aktif";
  const std::string off = "✅ Otomatik Başlatma | Sistem açılışında otomatik başlatma devre dışı";
  const std::string saved = "✅ Kaydedildi! | Ayarlar başarıyla kaydedildi";

  save_with(true);
  const std::string written = read_text(entry);
  EXPECT_EQ(written, lumastra::platform::login_entry_text(fs::read_symlink("/proc/self/exe")));
  // A second save with start-up on leaves the entry's text unchanged.
  save_with(true);
  EXPECT_EQ(read_text(entry), written);
  // Each save shows the start-up notice first and then the saved notice, as message boxes in that
  // order.
  EXPECT_EQ(boxes(), (std::vector<std::string>{on, saved, on, saved}));

  save_with(false);
  EXPECT_FALSE(fs::exists(entry));
  // Saving off with no entry present still succeeds, reports off again and leaves the folder
  // empty.
  save_with(false);
  EXPECT_TRUE(fs::is_empty(autostart_));
  EXPECT_EQ(boxes(), (std::vector<std::string>{on, saved, on, saved, off, saved, off, saved}));
}

// A new account has no autostart folder, nor perhaps the configuration folder above it: both
// are made, private to the user, and the entry goes in.
TEST_F(SettingsDialogTest, AMissingAutostartFolderIsMadeForTheEntry) {
  // Removes the configuration folder, and the autostart folder inside it, before the program
  // starts.
  fs::remove_all(work_ / "config");
  start_with(lumastra::default_config(), desktop_facilities());
  lumastra::test::TkDialogAnswerer answerer;
  const Widget dialog = open_dialog();
  part(dialog, "startup_frame.startup_check").call({"select"});
  save(dialog);

  EXPECT_EQ(read_text(autostart_ / "Lumastra.desktop"),
            lumastra::platform::login_entry_text(fs::read_symlink("/proc/self/exe")));
  for (const fs::path& made : {work_ / "config", autostart_})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  ASSERT_EQ(answerer.message_boxes().size(), 2u);
  EXPECT_EQ(answerer.message_boxes()[0].title, "✅ Otomatik Başlatma");
  EXPECT_EQ(answerer.message_boxes()[1].title, "✅ Kaydedildi!");
}

// An entry that cannot be written (a file stands where the autostart folder goes, or there is no
// home at all): the warning, then the save goes on, and the record and the file keep auto-start
// off, which is what took effect.
TEST_F(SettingsDialogTest, AnEntryThatCannotBeWrittenIsReportedAndAutoStartStaysOff) {
  struct Case {
    const char* what;
    std::optional<std::string> config_home;  // none: neither XDG_CONFIG_HOME nor HOME is set
    const char* reason;
  };
  const Case cases[] = {
      {"a file where the autostart folder goes", (work_ / "config").string(), "Not a directory"},
      {"no home at all", std::nullopt, "neither XDG_CONFIG_HOME nor HOME is set"},
  };
  // A plain file takes the autostart folder's place for both cases. In the second case both home
  // variables are unset, so no path can be built at all.
  fs::remove_all(autostart_);
  std::ofstream(autostart_) << "not a folder";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case sets XDG_CONFIG_HOME to the test folder; the second unsets it and HOME as
    // well.
    const lumastra::test::ScopedEnv config_home("XDG_CONFIG_HOME", c.config_home);
    std::optional<lumastra::test::ScopedEnv> no_home;
    if (!c.config_home) no_home.emplace("HOME", std::nullopt);
    auto& app = start_with(lumastra::default_config(), desktop_facilities());
    lumastra::test::TkDialogAnswerer answerer;
    const Widget dialog = open_dialog();
    part(dialog, "startup_frame.startup_check").call({"select"});
    ::testing::internal::CaptureStdout();
    // Standard output is captured around the save, where the reason is printed.
    save(dialog);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_TRUE(output.starts_with("Otomatik başlatma ayarı uygulanamadı: ")) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    // The warning box comes first and the saved notice second: the save goes on after the entry
    // fails.
    ASSERT_EQ(answerer.message_boxes().size(), 2u);
    EXPECT_EQ(answerer.message_boxes()[0].title, "Uyarı");
    EXPECT_EQ(answerer.message_boxes()[0].icon, "warning");
    EXPECT_EQ(answerer.message_boxes()[0].message,
              "Otomatik başlatma ayarı uygulanamadı.\nManuel olarak oturum başlangıç klasörüne kısayol ekleyebilirsiniz.");
    EXPECT_EQ(answerer.message_boxes()[1].title, "✅ Kaydedildi!");
    // The file standing in the folder's place is left as it was.
    EXPECT_EQ(read_text(autostart_), "not a folder");
    EXPECT_FALSE(dialog.exists());
    // auto_startup stays false in both the record and the file, matching what took effect.
    EXPECT_FALSE(app.config()["auto_startup"].get<bool>());
    EXPECT_EQ(read_text("desktop_config.json"), lumastra::settings_text(app.config()));
    // Per-case cleanup: a fresh program, numbering from 1 and no settings file for the next case.
    app_.reset();
    dialogs_ = 0;
    fs::remove("desktop_config.json");
  }
}

}  // namespace
