#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "child_process.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "dunst.hpp"
#include "output_and_packing.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"
#include "platform/notify/linux/dbus_notifier.hpp"
#include "tk_dialogs.hpp"
#include "turkish_locale.hpp"
#include "xclip.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::platform::Facilities;
using lumastra::tk::Widget;
using namespace std::chrono_literals;

// A clipboard facility that is there but cannot take the clipboard.
struct RefusingClipboard : lumastra::platform::Clipboard {
  bool set_text(const std::string&) override { return false; }
};

// The real clipboard and notifier, so the copy tests can read the X selection back with
// clipboard_text and see a toast when a notification daemon runs; with no daemon the copy is
// reported in a message box instead.
Facilities real_feedback() {
  Facilities facilities;
  facilities.clipboard = std::make_shared<lumastra::platform::X11Clipboard>();
  facilities.notifier = std::make_shared<lumastra::platform::DbusNotifier>();
  return facilities;
}

using MainWindowTest = AppTest;

// The bottom of the room that the window manager leaves above the panels (_NET_WORKAREA).
int work_area_bottom() {
  // Zeros stay if xprop's output does not match the format, giving 0 as the bottom; the eventually
  // loop in the scale test then simply keeps polling.
  int x = 0, y = 0, width = 0, height = 0;
  const std::string text = run_command({"xprop", "-root", "_NET_WORKAREA"}).output;
  // Only the first four numbers after the fixed prefix are read; with a 48-pixel taskbar on a
  // 1080-pixel screen they give y 0 and height 1032, so the bottom is 1032.
  std::sscanf(text.c_str(), "_NET_WORKAREA(CARDINAL) = %d, %d, %d, %d", &x, &y, &width, &height);
  return y + height;
}

// At each scale, with a taskbar along the bottom of the screen: the window is the layout's
// size times the scale, stands near the bottom-right corner of the room the taskbar leaves,
// shows every text whole and its three buttons whole on the screen.
class MainWindowAtDpiTest : public AtDesktopDpi<MainWindowTest> {};
// Runs the test once at each desktop scale; px gives a layout length in screen pixels at the scale
// of that run.
INSTANTIATE_AT_DESKTOP_DPIS(MainWindowAtDpiTest);

TEST_P(MainWindowAtDpiTest, StandsWholeAboveTheTaskbar) {
  // trayer is set up as a dock with a partial strut, which is what makes the window manager shrink
  // its work area by the 48 pixels; it runs for the whole test.
  const ChildProcess taskbar({"trayer", "--edge", "bottom", "--height", "48", "--widthtype", "percent", "--width", "100",
                              "--SetDockType", "true", "--SetPartialStrut", "true"});
  // Until the window manager has taken in the strut, the window would be placed against the full
  // 1080-pixel height and the checks below would fail.
  ASSERT_TRUE(eventually([] { return work_area_bottom() == 1080 - 48; }, 10s));
  auto& app = start({});
  serve(300ms);
  const auto window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, px(380));
  EXPECT_EQ(window->height, px(320));
  // The frame's right edge stands 20 layout pixels from the screen's edge and its bottom 60 above
  // the work area; at scale 1 that is x = 1920 - 380 - 20 = 1520 and y = 1032 - 320 - 60 = 652.
  const auto placed = desktop::wait_for_frame_at(*window, 1920 - px(380) - px(20), 1032 - px(320) - px(60));
  EXPECT_EQ(placed.frame_x, 1920 - px(380) - px(20));
  EXPECT_EQ(placed.frame_y, 1032 - px(320) - px(60));
  // Strictly above 1032, so the taskbar covers no row of the window.
  EXPECT_LT(placed.y + placed.height, 1032);

  // Moving the pointer off the window keeps any button from being drawn in its active colour when
  // the screenshot is taken.
  desktop::move_pointer_away();
  serve(200ms);
  const Widget root = app.root().root();
  expect_texts_whole(root);
  const auto shot = desktop::screenshot(placed);
  const std::string buttons = ".main_container.toolbar_container.toolbar.left_buttons";
  // Each button is found in the shot by its background colour and checked to lie whole on the
  // screen.
  expect_whole_button(shot, Widget(app.root(), buttons + ".upload_btn"), 0x2196f3);
  expect_whole_button(shot, Widget(app.root(), buttons + ".bulk_upload_btn"), 0x4caf50);
  expect_whole_button(shot, Widget(app.root(), buttons + ".settings_btn"), 0xff9800);
}

TEST_F(MainWindowTest, WidgetsStandAsTheLayoutSays) {
  auto& app = start({});
  const Widget root = app.root().root();
  EXPECT_EQ(root.run({"wm", "title", "."}), "Korvelle Uploader");
  EXPECT_EQ(root.run({"wm", "resizable", "."}), "0 0");
  EXPECT_EQ(root.cget("-bg"), "#ffffff");

  // Only the listed options and pack keys are compared, so a widget's other options may take any
  // value.
  struct Row {
    std::string path;
    const char* kind;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> packing;
  };
  const std::string c = ".main_container";
  const std::string tb = c + ".toolbar_container.toolbar.left_buttons";
  const std::string in = c + ".drop_frame.inner_frame";
  const std::string button_font = "{Segoe UI} 9 bold";
  const Row rows[] = {
      {".main_container", "Frame", {{"-bg", "#ffffff"}}, {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "4"}, {"-pady", "4"}}},
      {".main_container.header_container", "Frame", {{"-bg", "#ffffff"}, {"-relief", "flat"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-pady", "0 8"}}},
      {".main_container.header_container.header_content", "Frame", {{"-bg", "#ffffff"}}, {{"-fill", "x"}, {"-padx", "8"}, {"-pady", "4"}}},
      {".main_container.header_container.header_content.logo_title_frame.title_label", "Label",
       {{"-text", "Korvelle Ekran Yakalama"}, {"-font", "{Segoe UI} 14 bold"}, {"-fg", "#1976d2"}, {"-bg", "#ffffff"}}, {{"-side", "left"}}},
      {".main_container.header_container.header_content.line_frame", "Frame", {{"-height", "2"}, {"-bg", "#2196f3"}}, {{"-fill", "x"}, {"-pady", "8 0"}}},
      {".main_container.toolbar_container", "Frame", {{"-bg", "#e3f2fd"}, {"-relief", "flat"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-pady", "0 8"}}},
      {".main_container.toolbar_container.toolbar", "Frame", {{"-bg", "#e3f2fd"}, {"-height", "45"}}, {{"-fill", "x"}, {"-padx", "6"}, {"-pady", "4"}}},
      {tb, "Frame", {{"-bg", "#e3f2fd"}}, {{"-side", "left"}, {"-fill", "y"}}},
      {tb + ".upload_btn", "Button",
       {{"-text", "📤 Tek Resim"}, {"-bg", "#2196f3"}, {"-activebackground", "#1976d2"}, {"-fg", "white"}, {"-activeforeground", "white"},
        {"-font", button_font}, {"-relief", "flat"}, {"-bd", "0"}, {"-padx", "12"}, {"-pady", "6"}},
       {{"-side", "left"}, {"-padx", "0 6"}}},
      {tb + ".bulk_upload_btn", "Button",
       {{"-text", "📁 Toplu"}, {"-bg", "#4caf50"}, {"-activebackground", "#388e3c"}, {"-font", button_font}}, {{"-side", "left"}, {"-padx", "0 6"}}},
      {tb + ".settings_btn", "Button",
       {{"-text", "⚙️ Ayarlar"}, {"-bg", "#ff9800"}, {"-activebackground", "#f57c00"}, {"-font", button_font}}, {{"-side", "left"}, {"-padx", "0 6"}}},
      {".main_container.drop_frame", "Frame", {{"-bg", "#e3f2fd"}, {"-relief", "solid"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-pady", "0 6"}}},
      {in, "Frame", {{"-bg", "#ffffff"}, {"-relief", "flat"}, {"-bd", "0"}}, {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "1"}, {"-pady", "1"}}},
      {in + ".top_line", "Frame", {{"-height", "2"}, {"-bg", "#2196f3"}}, {{"-fill", "x"}, {"-pady", "0 6"}}},
      {in + ".icon_container", "Frame", {{"-bg", "#ffffff"}}, {{"-pady", "2 3"}}},
      {in + ".icon_container.icon_label", "Label", {{"-text", "📤"}, {"-font", "{Segoe UI} 20"}, {"-fg", "#2196f3"}}, {{"-fill", "none"}}},
      {in + ".main_label", "Label",
       {{"-text", "📷 Resimleri Buraya Sürükleyin"}, {"-font", "{Segoe UI} 10 bold"}, {"-fg", "#1976d2"}, {"-bg", "#ffffff"}}, {{"-pady", "0 2"}}},
      {in + ".hint_label", "Label",
       {{"-text", "veya tıklayarak dosya seçin"}, {"-font", "{Segoe UI} 8"}, {"-fg", "#666666"}}, {{"-pady", "0 3"}}},
      {in + ".formats_frame", "Frame", {{"-bg", "#f8f9fa"}, {"-relief", "flat"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-padx", "15"}, {"-pady", "0 6"}}},
      {in + ".formats_frame.formats_label", "Label",
       {{"-text", "📋 JPG • PNG • GIF • BMP • WEBP"}, {"-font", "{Segoe UI} 8"}, {"-fg", "#757575"}, {"-bg", "#f8f9fa"}}, {{"-pady", "4"}}},
      {".main_container.footer_frame", "Frame", {{"-bg", "#f8f9fa"}, {"-relief", "flat"}, {"-bd", "1"}}, {{"-fill", "x"}, {"-pady", "4 0"}}},
      {".main_container.footer_frame.footer_content", "Frame", {{"-bg", "#f8f9fa"}}, {{"-fill", "x"}, {"-padx", "8"}, {"-pady", "4"}}},
      {".main_container.footer_frame.footer_content.footer_label", "Label",
       {{"-text", "Korvelle Ekran Yakalama"}, {"-font", "{Segoe UI} 9"}, {"-fg", "#6c757d"}, {"-bg", "#f8f9fa"}}, {}},
      {".main_container.footer_frame.footer_content.line_frame", "Frame", {{"-height", "1"}, {"-bg", "#dee2e6"}}, {{"-fill", "x"}, {"-pady", "3 0"}}},
  };
  // ASSERT on existence ends the test at the first missing widget rather than failing every option
  // check of it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Widget widget(app.root(), row.path);
    ASSERT_TRUE(widget.exists());
    EXPECT_EQ(widget.winfo("class"), row.kind);
    for (const auto& [option, value] : row.options) EXPECT_EQ(widget.cget(option), value) << option;
    const auto packing = pack_info(widget);
    // at throws when the pack info lacks a key, for example for an unpacked widget; gtest reports
    // that as a failure of the test.
    for (const auto& [option, value] : row.packing) EXPECT_EQ(packing.at(option), value) << option;
  }
  // With propagation off, the toolbar keeps its fixed height of 45 instead of shrinking to fit its
  // buttons.
  EXPECT_EQ(Widget(app.root(), ".main_container.toolbar_container.toolbar").run({"pack", "propagate", ".main_container.toolbar_container.toolbar"}), "0");
  EXPECT_EQ(app.main_window().drop_label().path(), in + ".main_label");
  // The outer drop frame holds only the inner frame.
  EXPECT_EQ(app.main_window().drop_frame().children().size(), 1u);
}

// bind with a path and an event and no script returns the bound script, so a non-empty answer
// means a click handler is there.
TEST_F(MainWindowTest, SevenWidgetsOfTheDropAreaOpenTheDialogAndTheBlueLineDoesNot) {
  auto& app = start({});
  const std::string in = ".main_container.drop_frame.inner_frame";
  for (const std::string& path : {in, in + ".icon_container", in + ".icon_container.icon_label", in + ".main_label",
                                  in + ".hint_label", in + ".formats_frame", in + ".formats_frame.formats_label"})
    EXPECT_NE(app.root().call({"bind", path, "<Button-1>"}), "") << path;
  // The outer frame's border and the blue top line answer no click, so the dialog opens only from
  // inside the drop area.
  for (const std::string& path : {in + ".top_line", std::string(".main_container.drop_frame")})
    EXPECT_EQ(app.root().call({"bind", path, "<Button-1>"}), "") << path;
}

// Reads the screen where Tk says each widget is, 2 pixels in from its top-left corner (or the
// middle of a thin line).
TEST_F(MainWindowTest, ColoursStandWhereTheLayoutPutsThem) {
  auto& app = start({});
  serve(300ms);
  const auto window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window);
  desktop::move_pointer_away();
  // A shot of the whole screen, so the root coordinates that winfo gives index it directly.
  desktop::Window screen{"root", 0, 0, 1920, 1080};
  const auto shot = desktop::screenshot(screen);
  struct Spot {
    std::string path;
    unsigned colour;
  };
  const std::string c = ".main_container";
  const std::string tb = c + ".toolbar_container.toolbar.left_buttons";
  const std::string in = c + ".drop_frame.inner_frame";
  const Spot spots[] = {
      {c + ".toolbar_container", 0xe3f2fd}, {tb + ".upload_btn", 0x2196f3},
      {tb + ".bulk_upload_btn", 0x4caf50},  {tb + ".settings_btn", 0xff9800},
      {c + ".header_container.header_content.line_frame", 0x2196f3},
      {in + ".top_line", 0x2196f3},         {in + ".formats_frame", 0xf8f9fa},
      {c + ".footer_frame", 0xf8f9fa},      {c + ".footer_frame.footer_content.line_frame", 0xdee2e6},
      {c + ".drop_frame", 0x000000},        {in, 0xffffff},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.path);
    const Widget widget(app.root(), spot.path);
    const int x = widget.winfo_int("rootx");
    const int y = widget.winfo_int("rooty");
    const int height = widget.winfo_int("height");
    // A line two pixels tall or thinner has no row two below its top, so its top row is read; a
    // 2-pixel line at y 100 is read at y 100, a taller frame at y 102.
    const int sample_y = height <= 2 ? y : y + 2;
    // Four bytes per pixel in row order, red first, so the byte offset is (row × width + column) ×
    // 4.
    const std::uint8_t* pixel = &shot.pixels[(static_cast<std::size_t>(sample_y) * shot.width + x + 2) * 4];
    // Packed as 0xRRGGBB to compare with the table's colours.
    const unsigned seen = (unsigned{pixel[0]} << 16) | (unsigned{pixel[1]} << 8) | pixel[2];
    // The drop frame's solid border is drawn in its dark border shade.
    if (spot.colour == 0x000000)
      EXPECT_NE(seen, 0xe3f2fdu);
    else
      EXPECT_EQ(seen, spot.colour) << std::hex << seen;
  }
}

// The exact pair, back to back, is looked for; with no logo neither the icon file nor the header
// logo label may appear.
TEST_F(MainWindowTest, WithoutALogoTheWarningComesTwiceAndNoIconIsWritten) {
  const std::string output = captured([&] { start({}); });
  EXPECT_NE(output.find("⚠️ logo.png dosyası bulunamadı\n⚠️ logo.png dosyası bulunamadı\n"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(work_ / "temp_icon.ico"));
  EXPECT_FALSE(Widget(app_->root(), ".main_container.header_container.header_content.logo_title_frame.logo_label").exists());
}

TEST_F(MainWindowTest, AnUnreadableLogoGivesBothWarnings) {
  // Bytes that are no picture; both the icon and the header logo fail to load, and the icon's
  // warning must come first.
  std::ofstream("logo.png") << "not a picture";
  const std::string output = captured([&] { start({}); });
  const auto icon = output.find("⚠️ Icon yüklenemedi: ");
  const auto logo = output.find("⚠️ Logo yüklenemedi: ");
  EXPECT_NE(icon, std::string::npos) << output;
  EXPECT_NE(logo, std::string::npos) << output;
  EXPECT_LT(icon, logo);
  // The footer is still built, so a failing logo does not stop the rest of the window being made.
  EXPECT_TRUE(Widget(app_->root(), ".main_container.footer_frame.footer_content.footer_label").exists());
}

TEST_F(MainWindowTest, AGoodLogoBecomesTheIconAndTheHeaderLogo) {
  fs::copy_file(LUMASTRA_ASSETS "/logo.png", "logo.png");
  // An older file is put in place first, so the header read below shows the program wrote the icon
  // over it.
  std::ofstream("temp_icon.ico") << "an older icon";
  const std::string output = captured([&] { start({}); });
  EXPECT_NE(output.find("✅ Logo icon olarak yüklendi\n"), std::string::npos) << output;
  EXPECT_NE(output.find("✅ Logo yüklendi\n"), std::string::npos) << output;

  std::ifstream ico("temp_icon.ico", std::ios::binary);
  // An ICO starts with a 6-byte header (reserved, type, count) and then one 16-byte directory
  // entry per image, whose first byte is the width; room is taken for four entries.
  unsigned char header[6 + 4 * 16];
  ico.read(reinterpret_cast<char*>(header), sizeof header);
  ASSERT_TRUE(ico);
  EXPECT_EQ(header[2], 1);  // an icon
  ASSERT_EQ(header[4], 4);  // four entries
  const int sizes[] = {16, 32, 48, 64};
  // The four widths must come in rising order: 16, 32, 48, 64.
  for (int entry = 0; entry < 4; ++entry) EXPECT_EQ(header[6 + 16 * entry], sizes[entry]);

  const Widget logo(app_->root(), ".main_container.header_container.header_content.logo_title_frame.logo_label");
  ASSERT_TRUE(logo.exists());
  const std::string image = logo.cget("-image");
  // The header logo is a 32 by 32 image whatever the size of logo.png.
  EXPECT_EQ(app_->root().call({"image", "width", image}), "32");
  EXPECT_EQ(app_->root().call({"image", "height", image}), "32");
  EXPECT_EQ(pack_info(logo).at("-side"), "left");
  EXPECT_EQ(pack_info(logo).at("-padx"), "0 10");
}

// The icon goes through an ICO file, which the image library once failed to read under the
// character rules of our users' locale.
TEST_F(MainWindowTest, TheLogoBecomesTheWindowIconUnderTheTurkishLocale) {
  // Held for the whole test, so the program starts and loads its icon under that locale.
  const TurkishLocale turkish;
  ASSERT_TRUE(turkish.available()) << "tr_TR.UTF-8 is missing: scripts/setup generates it";
  fs::copy_file(LUMASTRA_ASSETS "/logo.png", "logo.png");
  const std::string output = captured([&] { start({}); });
  EXPECT_NE(output.find("✅ Logo icon olarak yüklendi\n"), std::string::npos) << output;
  serve(200ms);
  const auto window = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(window);
  // What the window manager reads: the largest entry of the ICO.
  const std::string icon = run_command({"xprop", "-id", window->id, "_NET_WM_ICON"}).output;
  // xprop prints each icon of the property with its size; a 64 by 64 one shows that the ICO's
  // largest entry was read.
  EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
}

// What the window manager and the taskbar read from every window of the program: its class,
// by which they group the windows and match them to the menu entry, and its icon.
TEST_F(MainWindowTest, EveryWindowCarriesTheProgramsClassAndIcon) {
  fs::copy_file(LUMASTRA_ASSETS "/logo.png", "logo.png");
  auto& app = start({});
  // Opens each kind of result window and the settings window, so every window title below exists
  // to be checked.
  app.results().show_upload_result("kedi.png", "https://h.test/uploads/kedi.png", "logo.png");
  app.captures().show_screenshot_result(lumastra::image::blank(64, 48, {20, 20, 20}), "https://h.test/uploads/s.png", "s.png");
  app.results().show_bulk_upload_results({"https://h.test/uploads/a.png"}, 1);
  app.settings().show_settings();
  for (const char* title : {"Korvelle Uploader", "✅ Resim Yüklendi", "📷 Ekran Görüntüsü Yüklendi",
                            "✅ Toplu Yükleme Tamamlandı", "⚙️ Ayarlar"}) {
    SCOPED_TRACE(title);
    std::optional<desktop::Window> window;
    // A timeout of 0 looks only once; serve_until repeats the look between rounds of serving, so
    // the window gets the chance to map.
    ASSERT_TRUE(serve_until([&] { return (window = desktop::wait_for_window(title, 0)).has_value(); }));
    const std::string seen = run_command({"xprop", "-id", window->id, "WM_CLASS", "_NET_WM_ICON"}).output;
    // xprop prints WM_CLASS as instance then class; "Lumastra" followed by the line's end is the
    // class.
    EXPECT_NE(seen.find("\"Lumastra\"\n"), std::string::npos) << seen.substr(0, 200);
    EXPECT_NE(seen.find("Icon (64 x 64)"), std::string::npos) << seen.substr(0, 200);
  }
}

// Tk lets go of an opacity asked for before the window first maps.
TEST_F(MainWindowTest, TheMainWindowIsSlightlyTranslucentOnceShown) {
  start({});
  std::optional<desktop::Window> window;
  ASSERT_TRUE(serve_until([&] { return (window = desktop::wait_for_window("Korvelle Uploader", 0)).has_value(); }));
  std::string opacity;
  EXPECT_TRUE(serve_until([&] {
    opacity = run_command({"xprop", "-id", window->id, "_NET_WM_WINDOW_OPACITY"}).output;
    // Before the property is set xprop prints no " = ", so polling stops once a value appears.
    return opacity.find(" = ") != std::string::npos;
  }, 5s));
  // 0.95 of the full 32-bit range.
  EXPECT_NE(opacity.find("_NET_WM_WINDOW_OPACITY(CARDINAL) = 40802189"), std::string::npos) << opacity;
}

// A login start builds the window hidden; shown later, as the tray's click shows it, it stands
// at its place near the bottom-right corner, as after a start by hand.
TEST_F(MainWindowTest, AfterALoginStartTheWindowShowsAtItsPlace) {
  // The saved auto-start choice together with the --startup argument is what makes the window
  // start hidden.
  std::ofstream("desktop_config.json") << R"({"auto_startup": true})";
  lumastra::AppOptions options;
  options.arguments = {"lumastra", "--startup"};
  auto& app = start({}, std::move(options));
  serve(500ms);
  // A timeout of 0: the window must not be on screen at all after half a second of serving.
  EXPECT_FALSE(desktop::wait_for_window("Korvelle Uploader", 0));
  app.main_window().show_main_window();
  std::optional<desktop::Window> window;
  ASSERT_TRUE(serve_until([&] { return (window = desktop::wait_for_window("Korvelle Uploader", 0)).has_value(); }));
  serve(300ms);
  // No taskbar here, so the numbers are against the full screen: x = 1920 - 380 - 20 = 1520, y =
  // 1080 - 320 - 60 = 700.
  const desktop::Window placed = desktop::wait_for_frame_at(*window, 1920 - 380 - 20, 1080 - 320 - 60);
  EXPECT_EQ(placed.frame_x, 1920 - 380 - 20);
  EXPECT_EQ(placed.frame_y, 1080 - 320 - 60);
}

// With no tray to bring it back, the close button and Escape put the window on the taskbar.
TEST_F(MainWindowTest, WithoutATrayClosingIconifiesTheWindow) {
  auto& app = start({});
  // The same window goes through both rounds; show_main_window brings it back from the taskbar
  // before the Escape round.
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "close button");
    app.main_window().show_main_window();
    std::optional<desktop::Window> window;
    ASSERT_TRUE(serve_until([&] { return (window = desktop::wait_for_window("Korvelle Uploader", 0)).has_value(); }));
    serve(200ms);
    if (by_escape) {
      desktop::key(*window, "Escape");
    } else {
      desktop::close(*window);
    }
    std::string state;
    EXPECT_TRUE(serve_until([&] {
      state = run_command({"xprop", "-id", window->id, "WM_STATE"}).output;
      return state.find("window state: Iconic") != std::string::npos;
    }, 10s)) << state;
    // Tk's own view of the state must agree with what the window manager set in WM_STATE.
    EXPECT_EQ(app.root().call({"wm", "state", "."}), "iconic");
  }
}

TEST_F(MainWindowTest, ShowingAHiddenWindowBringsBackTheSameOne) {
  auto& app = start({});
  serve(200ms);
  const auto before = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(before);
  // A copy of the interpreter handle, kept to tell below whether showing built a new one.
  const lumastra::tk::Interp same = app.root();
  app.main_window().hide_window();
  serve(200ms);
  EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone("Korvelle Uploader", 0); }));
  app.main_window().show_main_window();
  serve(200ms);
  const auto after = desktop::wait_for_window("Korvelle Uploader");
  ASSERT_TRUE(after);
  EXPECT_EQ(app.root(), same);
  EXPECT_EQ(after->frame_x, before->frame_x);
  EXPECT_EQ(after->frame_y, before->frame_y);

  // Destroying the root window leaves nothing to show, so show_main_window must build a whole new
  // window with a new interpreter and widgets.
  app.root().call({"destroy", "."});
  app.main_window().show_main_window();
  serve(200ms);
  EXPECT_NE(app.root(), same);
  EXPECT_TRUE(app.root().alive());
  EXPECT_TRUE(Widget(app.root(), ".main_container.drop_frame.inner_frame.main_label").exists());
  EXPECT_TRUE(desktop::wait_for_window("Korvelle Uploader"));
}

TEST_F(MainWindowTest, CopyPutsTheTextOnTheClipboardAndBoxesWhenNoToastCanShow) {
  auto& app = start(real_feedback());
  lumastra::test::TkDialogAnswerer answerer;
  // Non-ASCII letters, an emoji, a newline and a CRLF, so the check shows the clipboard keeps the
  // text byte for byte.
  const std::string text = "https://h.test/uploads/ağaç 📷\nikinci satır\r\n";
  app.feedback().copy_to_clipboard(text);
  EXPECT_EQ(clipboard_text(), text);
  // No notification daemon runs in this test, so the copy is reported in one message box, which
  // TkDialogAnswerer records and answers.
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  EXPECT_EQ(answerer.message_boxes()[0].title, "📋 Kopyalandı!");
  EXPECT_EQ(answerer.message_boxes()[0].message, "Link panoya kopyalandı");
}

TEST_F(MainWindowTest, CopyShowsAToastWhenADaemonRuns) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  auto& app = start(real_feedback());
  lumastra::test::TkDialogAnswerer answerer;
  app.feedback().copy_to_clipboard("https://h.test/uploads/x.png");
  const auto toast = wait_for_toast(dunst, "📋 Kopyalandı!");
  ASSERT_TRUE(toast);
  EXPECT_EQ(shown_text(toast->at("message").at("data")), "📋 Kopyalandı!\nLink panoya kopyalandı");
  // The toast's timeout as dunst reports it for the notification.
  EXPECT_EQ(toast->at("timeout").at("data"), 5000000);
  // With a toast shown, no message box may appear as well.
  EXPECT_TRUE(answerer.message_boxes().empty());
  EXPECT_EQ(clipboard_text(), "https://h.test/uploads/x.png");
}

TEST_F(MainWindowTest, WithoutTheClipboardFacilityTheToolkitClipboardHoldsTheText) {
  Facilities facilities = real_feedback();
  facilities.clipboard = std::make_shared<RefusingClipboard>();
  auto& app = start(facilities);
  lumastra::test::TkDialogAnswerer answerer;
  app.feedback().copy_to_clipboard("https://h.test/uploads/yedek.png");
  // The text lands on Tk's own clipboard; the box's title without the emoji marks this fallback
  // path.
  EXPECT_EQ(app.root().call({"clipboard", "get"}), "https://h.test/uploads/yedek.png");
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  EXPECT_EQ(answerer.message_boxes()[0].title, "Kopyalandı");
  EXPECT_EQ(answerer.message_boxes()[0].message, "Link panoya kopyalandı");
}

TEST_F(MainWindowTest, TheCopyFallbackFailsToTheCallerWithoutAMainWindow) {
  Facilities facilities;
  facilities.clipboard = std::make_shared<RefusingClipboard>();
  auto& app = start(facilities);
  app.root().call({"destroy", "."});
  // With the root window destroyed, the toolkit fallback has nothing to put the text on, and the
  // failure reaches the caller as an exception.
  EXPECT_THROW(app.feedback().copy_to_clipboard("x"), std::exception);
}

}  // namespace

namespace {

// Quit ends the process at once with status 0, from the UI thread as from another thread,
// while the loop runs; nothing after it runs.
using QuitTest = AppTest;

TEST_F(QuitTest, EndsTheProcessWithStatusZeroFromAnyThread) {
  // The threadsafe style runs each death test in a fresh run of the test binary, so the child does
  // not inherit the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto& app = start({});
        app.safe_quit_app();
      },
      ::testing::ExitedWithCode(0), "");
  // The second case quits from another thread while serve runs; std::exit(3) is reached only if
  // quitting did not end the process, and would give status 3 rather than 0.
  EXPECT_EXIT(
      {
        auto& app = start({});
        std::thread tray([&app] { app.safe_quit_app(); });
        serve(10s);
        // Quit's own request may end the loop before the tray thread has ended the process.
        tray.join();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
