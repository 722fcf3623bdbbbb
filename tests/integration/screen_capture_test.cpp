/*
 * Checks the X11 screen grabber against a private X server with no other clients, once for each
 * capture method. A ColorWindow paints a known rectangle. A capture must show that rectangle where
 * it was put, match what ImageMagick's import reads from the root window, follow later repaints
 * and give equal frames from several threads. Further tests start a server without MIT-SHM to see
 * the grabber fall back to GetImage, and point it at a missing display. The last tests feed
 * to_rgba hand-built XImages in several pixel layouts, each written with XPutPixel.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
// After gtest: Xlib's None and Bool macros would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bare_x_server.hpp"
#include "child_process.hpp"
#include "image/open.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "platform/capture/linux/x_image_rgba.hpp"

namespace {

using lumastra::image::Color;
using lumastra::image::Rgba;
using lumastra::platform::to_rgba;
using lumastra::platform::X11CaptureMethod;
using lumastra::platform::X11ScreenCapture;

// Compares all four bytes of the RGBA pixel at (x, y), alpha included. Rows are width*4 bytes with
// no padding, so (2, 1) in a 1920-wide image starts at byte (1*1920+2)*4 = 7688.
bool same_color(const Rgba& image, int x, int y, Color color) {
  const auto* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return pixel[0] == color.r && pixel[1] == color.g && pixel[2] == color.b && pixel[3] == color.a;
}

// Whether the rectangle holds `color` throughout and its surroundings do not.
bool shows_rect(const Rgba& image, int left, int top, int width, int height, Color color) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      if (!same_color(image, x, y, color)) return false;
    }
  }
  // The four checks one pixel past each edge show that the colour stops at the rectangle's bounds.
  // They need the rectangle to lie at least one pixel in from the image edges, as ColorWindow's
  // does.
  return !same_color(image, left - 1, top, color) && !same_color(image, left + width, top, color) &&
         !same_color(image, left, top - 1, color) && !same_color(image, left, top + height, color);
}

// A plain rectangle of one colour on the screen, from a client of the test's own. Override
// redirect keeps the window manager from framing or moving it.
class ColorWindow {
 public:
  // Screen position and size in pixels; the tests look for the captured rectangle at these same
  // numbers.
  static constexpr int left = 300;
  static constexpr int top = 200;
  static constexpr int width = 240;
  static constexpr int height = 120;

  // An empty display name passes null to XOpenDisplay, which then uses the DISPLAY environment
  // variable.
  explicit ColorWindow(Color color, const std::string& display_name = {})
      : display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("no display");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = pixel_of(color);
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), left, top, width, height, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    // Waiting for the first Expose means the server has mapped the window and painted its
    // background before the constructor returns, so a capture right after construction sees the
    // rectangle.
    XSelectInput(display_, window_, ExposureMask);
    XMapWindow(display_, window_);
    XEvent event;
    do {
      XNextEvent(display_, &event);
    } while (event.type != Expose);
    XSync(display_, False);
  }
  ~ColorWindow() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  ColorWindow(const ColorWindow&) = delete;
  ColorWindow& operator=(const ColorWindow&) = delete;

  // Setting the background alone does not redraw. XClearWindow repaints with the new background,
  // and XSync waits for the server, so the next capture sees the new colour.
  void repaint(Color color) {
    XSetWindowBackground(display_, window_, pixel_of(color));
    XClearWindow(display_, window_);
    XSync(display_, False);
  }

 private:
  // The test screens are 24-bit true colour with red in the high byte.
  static unsigned long pixel_of(Color color) {
    // Teal 0x12, 0x9a, 0x8b, for example, becomes 0x129a8b.
    return (static_cast<unsigned long>(color.r) << 16) | (color.g << 8) | color.b;
  }

  // Opened in the constructor and closed in the destructor, which is why copying is deleted.
  Display* display_;
  Window window_ = 0;
};

Rgba import_root_window(const std::string& display_name) {
  // mkstemps replaces the six X's and keeps the last 4 characters, ".png". The file is unique and
  // has the extension from which import picks PNG output.
  char path[] = "/tmp/lumastra-import-XXXXXX.png";
  const int fd = mkstemps(path, 4);
  if (fd < 0) throw std::runtime_error("mkstemps");
  close(fd);
  const auto result = run_command({"import", "-display", display_name, "-window", "root", path});
  Rgba imported;
  // If import fails the image stays empty, so a comparison with it fails instead of throwing.
  if (result.exit_code == 0) imported = lumastra::image::load_rgba(path);
  std::filesystem::remove(path);
  return imported;
}

constexpr Color teal{0x12, 0x9a, 0x8b};
constexpr Color orange{0xf0, 0x7c, 0x1d};

// On an X server of the suite's own, with no window manager and no other client, the screen
// changes only when the test changes it: two reads of it can be compared pixel for pixel.
class ScreenCaptureTest : public testing::TestWithParam<X11CaptureMethod> {
 protected:
  // One server serves every test of the suite. It is started before the first test and deleted
  // after the last.
  static void SetUpTestSuite() { server_ = new BareXServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static const std::string& display() { return server_->display(); }

 private:
  static inline BareXServer* server_ = nullptr;
};

TEST_P(ScreenCaptureTest, CapturesTheWholeScreenAsImportSeesIt) {
  const ColorWindow window(teal, display());
  X11ScreenCapture screen(display(), GetParam());

  const Rgba captured = screen.capture();
  // The suite's server screen is 1920 by 1080, and the buffer must hold exactly 4 bytes per pixel
  // with no row padding.
  ASSERT_EQ(captured.width, 1920);
  ASSERT_EQ(captured.height, 1080);
  ASSERT_EQ(captured.pixels.size(), 1920u * 1080u * 4u);
  EXPECT_TRUE(shows_rect(captured, ColorWindow::left, ColorWindow::top, ColorWindow::width,
                         ColorWindow::height, teal));
  // import reads the root window as a separate client, so equality shows the grabber returns the
  // server's own pixels.
  EXPECT_TRUE(captured == import_root_window(display()));
  // A method the server supports is kept as asked, with no fallback.
  EXPECT_EQ(screen.method(), GetParam());
}

// The shared segment is reused: a later capture must show the screen as it is then.
TEST_P(ScreenCaptureTest, EachCaptureShowsTheScreenAsItIsThen) {
  ColorWindow window(teal, display());
  X11ScreenCapture screen(display(), GetParam());
  const Rgba first = screen.capture();

  // The same object captures twice, so a reused buffer must not hand back the first frame's
  // pixels.
  window.repaint(orange);
  const Rgba second = screen.capture();
  EXPECT_TRUE(shows_rect(first, ColorWindow::left, ColorWindow::top, ColorWindow::width,
                         ColorWindow::height, teal));
  EXPECT_TRUE(shows_rect(second, ColorWindow::left, ColorWindow::top, ColorWindow::width,
                         ColorWindow::height, orange));
}

TEST_P(ScreenCaptureTest, CapturesFromSeveralThreadsAtOnce) {
  const ColorWindow window(orange, display());
  X11ScreenCapture screen(display(), GetParam());
  // With nothing else drawing, every later capture should equal this one.
  const Rgba expected = screen.capture();

  std::vector<std::thread> threads;
  std::vector<int> matching(4, 0);
  for (int& count : matching) {
    // Each thread writes only its own counter, so the counts need no locking. Four threads make
    // three captures each, and each count must reach 3.
    threads.emplace_back([&screen, &expected, &count] {
      for (int i = 0; i < 3; ++i) count += screen.capture() == expected ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(matching, std::vector<int>(4, 3));
}

// Every test of the suite runs once per method. The name generator gives readable suffixes such as
// SharedMemory or GetImage.
INSTANTIATE_TEST_SUITE_P(Methods, ScreenCaptureTest,
                         testing::Values(X11CaptureMethod::shared_memory,
                                         X11CaptureMethod::get_image),
                         [](const testing::TestParamInfo<X11CaptureMethod>& test) {
                           return test.param == X11CaptureMethod::shared_memory
                                      ? std::string("SharedMemory")
                                      : std::string("GetImage");
                         });

TEST(ScreenCaptureFallbackTest, ReadsTheScreenWithoutSharedMemoryOnTheServer) {
  // -extension MIT-SHM turns the extension off on this one server, so the default constructor must
  // settle on GetImage.
  const BareXServer server({"-extension", "MIT-SHM"});
  const ColorWindow window(teal, server.display());
  X11ScreenCapture screen(server.display());

  const Rgba captured = screen.capture();
  EXPECT_EQ(screen.method(), X11CaptureMethod::get_image);
  ASSERT_EQ(captured.width, 1920);
  EXPECT_TRUE(shows_rect(captured, ColorWindow::left, ColorWindow::top, ColorWindow::width,
                         ColorWindow::height, teal));
}

TEST(ScreenCaptureFallbackTest, FailsWithTheReasonWithoutADisplay) {
  try {
    // Nothing is expected on display :4242. Whether the constructor or capture throws, the message
    // must name the display.
    X11ScreenCapture(":4242").capture();
    FAIL() << "captured without a display";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(":4242"), std::string::npos) << e.what();
  }
}

// Pixel layouts an X server may hand out, each written with Xlib's own XPutPixel.
struct LayoutCase {
  const char* name;
  int depth;
  int bits_per_pixel;
  int byte_order;
  unsigned long red_mask;
  unsigned long green_mask;
  unsigned long blue_mask;
  std::vector<std::pair<unsigned long, Color>> pixels;  // pixel value, colour it stands for
};

// Lets gtest print a case by its name in test output.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class PixelLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(PixelLayoutTest, ConvertsToRgbaWithOpaqueAlpha) {
  const LayoutCase& c = GetParam();
  const int width = static_cast<int>(c.pixels.size());
  const int height = 2;
  // Row length rounded up to a multiple of 4, then 4 more, so to_rgba must follow bytes_per_line.
  // For example, 6 pixels of 32 bits give 24 + 4 = 28 bytes, and 3 pixels of 16 bits give 6,
  // rounded to 8, then 12.
  const int bytes_per_line = (width * c.bits_per_pixel / 8 + 3) / 4 * 4 + 4;  // with padding
  // The filler byte stays in each row's padding; a reader stepping rows by width instead of
  // bytes_per_line would take it as pixel data.
  std::vector<char> data(static_cast<std::size_t>(bytes_per_line * height), '\x5a');
  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = data.data();
  image.byte_order = c.byte_order;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = c.byte_order;
  image.bitmap_pad = 32;
  image.depth = c.depth;
  image.bytes_per_line = bytes_per_line;
  image.bits_per_pixel = c.bits_per_pixel;
  image.red_mask = c.red_mask;
  image.green_mask = c.green_mask;
  image.blue_mask = c.blue_mask;
  // XInitImage fills in the per-format routines that XPutPixel uses, and fails on inconsistent
  // fields.
  ASSERT_TRUE(XInitImage(&image));
  for (int y = 0; y < height; ++y) {
    // Both rows repeat the same pixels, so the second row checks the stride.
    for (int x = 0; x < width; ++x) XPutPixel(&image, x, y, c.pixels[x].first);
  }

  const Rgba converted = to_rgba(image);
  ASSERT_EQ(converted.width, width);
  ASSERT_EQ(converted.height, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      EXPECT_TRUE(same_color(converted, x, y, c.pixels[x].second)) << "pixel " << x << "," << y;
    }
  }
}

// 0xff123456 has its top byte set, and that byte must not reach the colour: it reads as 0x12,
// 0x34, 0x56.
const std::vector<std::pair<unsigned long, Color>> xrgb_pixels{
    {0x00ff0000, {255, 0, 0}},    {0x0000ff00, {0, 255, 0}},      {0x000000ff, {0, 0, 255}},
    {0xff123456, {0x12, 0x34, 0x56}}, {0x00000000, {0, 0, 0}}, {0x00ffffff, {255, 255, 255}}};

// In Rgb565, 0x8410 holds red 16 of 31 and green 32 of 63, expected as 132 and 130. In
// TenBitChannels, 0x04834d59 holds red 72, green 211 and blue 345 of 1023, expected as their top
// eight bits: 18, 52, 86. RgbxLittleEndian swaps the masks, so red sits in the low byte.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelLayoutTest,
    testing::Values(
        LayoutCase{"BgrxLittleEndian", 24, 32, LSBFirst, 0xff0000, 0xff00, 0xff, xrgb_pixels},
        LayoutCase{"XrgbBigEndian", 24, 32, MSBFirst, 0xff0000, 0xff00, 0xff, xrgb_pixels},
        LayoutCase{"ArgbDepth32", 32, 32, LSBFirst, 0xff0000, 0xff00, 0xff, xrgb_pixels},
        LayoutCase{"RgbxLittleEndian", 24, 32, LSBFirst, 0xff, 0xff00, 0xff0000,
                   {{0x000000ff, {255, 0, 0}}, {0x00563412, {0x12, 0x34, 0x56}}}},
        LayoutCase{"Packed24Bits", 24, 24, LSBFirst, 0xff0000, 0xff00, 0xff,
                   {{0xff0000, {255, 0, 0}}, {0x123456, {0x12, 0x34, 0x56}}}},
        LayoutCase{"Rgb565", 16, 16, LSBFirst, 0xf800, 0x07e0, 0x001f,
                   {{0xf800, {255, 0, 0}}, {0x07e0, {0, 255, 0}}, {0x8410, {132, 130, 132}}}},
        LayoutCase{"TenBitChannels", 30, 32, LSBFirst, 0x3ff00000, 0xffc00, 0x3ff,
                   {{0x3ff00000, {255, 0, 0}}, {0x04834d59, {0x12, 0x34, 0x56}}}}),
    [](const testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

// Depth 8 with every colour mask zero, as a palette visual gives; to_rgba must throw runtime_error
// instead of returning colours.
TEST(PixelLayoutTest, RefusesAPaletteVisual) {
  char pixel[4] = {};
  XImage image{};
  image.width = 1;
  image.height = 1;
  image.format = ZPixmap;
  image.data = pixel;
  image.bitmap_unit = 32;
  image.bitmap_pad = 32;
  image.depth = 8;
  image.bits_per_pixel = 8;
  image.bytes_per_line = 4;
  ASSERT_TRUE(XInitImage(&image));
  EXPECT_THROW(to_rgba(image), std::runtime_error);
}

}  // namespace
