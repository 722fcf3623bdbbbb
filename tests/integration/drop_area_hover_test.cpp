// The drop area without the drag-and-drop extension: this program runs its tests with the
// extension hidden (without_drop_extension_main.cpp), and the colours are read from the screen.

#include <cstdlib>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "child_process.hpp"
#include "desktop.hpp"
#include "tk_dialogs.hpp"
#include "output_and_packing.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::tk::Widget;
using namespace std::chrono_literals;

// The colour of a spot of the inner area that no label covers, and of the frame's own margin.
using Colours = std::pair<unsigned, unsigned>;

void pointer_to(int x, int y) { run_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }

class DropAreaTest : public AppTest {
 protected:
  void TearDown() override {
    ::unsetenv("TCLLIBPATH");
    AppTest::TearDown();
  }

  // Starts the program, with the pointer off its window, and finds its spots on the screen.
  std::string start_and_find_spots() {
    desktop::move_pointer_away();
    const std::string output = captured([&] { start({}); });
    serve(300ms);
    window_ = desktop::wait_for_window("Korvelle Uploader");
    EXPECT_TRUE(window_);
    const Widget frame = app_->main_window().drop_frame();
    const Widget inner = app_->main_window().inner_frame();
    y_ = inner.winfo_int("rooty") + inner.winfo_int("height") / 2;
    inner_x_ = inner.winfo_int("rootx") + 5;
    rim_x_ = frame.winfo_int("rootx") + 1;
    return output;
  }

  Colours seen() const {
    serve(300ms);
    const auto shot = desktop::screenshot(desktop::Window{"root", 0, 0, 1920, 1080});
    const auto colour = [&](int x, int y) {
      const std::uint8_t* pixel = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 4];
      return (unsigned{pixel[0]} << 16) | (unsigned{pixel[1]} << 8) | pixel[2];
    };
    return {colour(inner_x_, y_), colour(rim_x_, y_)};
  }

  // A press on the frame's margin, which no widget inside it covers.
  void click_rim() const { desktop::click(*window_, rim_x_ - window_->x, y_ - window_->y); }

  std::optional<desktop::Window> window_;
  int y_ = 0;
  int inner_x_ = 0;
  int rim_x_ = 0;
};

TEST_F(DropAreaTest, WithoutTheExtensionTheAreaLightsUpUnderThePointerAndItsRimOpensTheDialog) {
  const std::string output = start_and_find_spots();
  EXPECT_NE(output.find("⚠️ tkdnd eklentisi bulunamadı, alternatif yöntem kullanılıyor\n"
                        "Clipboard monitoring devre dışı bırakıldı\n"),
            std::string::npos)
      << output;
  ASSERT_TRUE(window_);
  lumastra::test::TkDialogAnswerer answerer;

  desktop::move_pointer_away();
  EXPECT_EQ(seen(), Colours(0xffffff, 0xe3f2fd));
  pointer_to(inner_x_, y_);
  EXPECT_EQ(seen(), Colours(0xbbdefb, 0xbbdefb));
  desktop::move_pointer_away();
  EXPECT_EQ(seen(), Colours(0xe3f2fd, 0xe3f2fd));
  pointer_to(rim_x_, y_);
  EXPECT_EQ(seen(), Colours(0xbbdefb, 0xbbdefb));

  click_rim();
  ASSERT_TRUE(serve_until([&] { return !answerer.file_dialogs().empty(); }));
  EXPECT_EQ(answerer.file_dialogs()[0].title, "Resim dosyası seçin");
  EXPECT_FALSE(answerer.file_dialogs()[0].multiple);
}

// An extension that loads but cannot make the window a drop target (a stand-in of the test's,
// found first on Tcl's package path) leaves the click-only area: no colours, the rim answers.
TEST_F(DropAreaTest, AnExtensionThatCannotTakeTheWindowLeavesTheAreaToClicks) {
  const fs::path packages = work_ / "tcl";
  fs::create_directories(packages / "tkdnd");
  std::ofstream(packages / "tkdnd" / "pkgIndex.tcl")
      << "package ifneeded tkdnd 2.6 {namespace eval ::tkdnd {proc drop_target args {error {bu pencere hedef olamaz}}}\n"
         "package provide tkdnd 2.6}\n";
  ::setenv("TCLLIBPATH", packages.c_str(), 1);
  const std::string output = start_and_find_spots();
  EXPECT_NE(output.find("Drag and drop setup error: bu pencere hedef olamaz\nBasit drag & drop aktif\n"),
            std::string::npos)
      << output;
  ASSERT_TRUE(window_);
  lumastra::test::TkDialogAnswerer answerer;

  pointer_to(inner_x_, y_);
  EXPECT_EQ(seen(), Colours(0xffffff, 0xe3f2fd));
  click_rim();
  ASSERT_TRUE(serve_until([&] { return !answerer.file_dialogs().empty(); }));
  EXPECT_EQ(answerer.file_dialogs()[0].title, "Resim dosyası seçin");
}

}  // namespace
