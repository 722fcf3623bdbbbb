#pragma once

// The program's windows tried at the scales users run: 100 %, 125 %, 150 % and 200 %, each
// published as the desktop does it (the X resource Xft.dpi), in a process of its own.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop.hpp"
#include "tk/interp.hpp"
#include "tk/widget.hpp"
#include "x_resources.hpp"

// Xft.dpi as a desktop sets it for a scale.
inline std::string xft_dpi_resource(int dpi) { return "Xft.dpi:\t" + std::to_string(dpi) + "\n"; }

// A figure of the window as drawn at 96 DPI, at `dpi`, rounded as the program rounds it.
inline int at_dpi(int pixels, int dpi) { return static_cast<int>(std::lround(pixels * dpi / 96.0)); }

// A test fixture run once for each DPI of the table (INSTANTIATE_AT_DESKTOP_DPIS): the DPI
// stands on the screen from before the program's first window until the test ends.
template <class Base>
class AtDesktopDpi : public Base, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    resources_.emplace(xft_dpi_resource(dpi()));
    Base::SetUp();
    // The toolkit reads the DPI once for its process, as Tk and the fonts do.
    ASSERT_EQ(lumastra::tk::scaled({96}), dpi()) << "run each DPI in a process of its own, as ctest does";
  }
  void TearDown() override {
    Base::TearDown();
    resources_.reset();
  }
  int dpi() const { return GetParam(); }
  int px(int at_96_dpi) const { return at_dpi(at_96_dpi, dpi()); }

 private:
  std::optional<XResources> resources_;
};

inline std::string dpi_test_name(const ::testing::TestParamInfo<int>& dpi) { return "dpi" + std::to_string(dpi.param); }

#define INSTANTIATE_AT_DESKTOP_DPIS(suite) \
  INSTANTIATE_TEST_SUITE_P(Dpi, suite, ::testing::Values(96, 120, 144, 192), dpi_test_name)

// The side padding a widget asks for, in pixels; a row too narrow for it may take it back.
inline int side_padding(const lumastra::tk::Widget& widget) {
  return std::stoi(widget.run({"winfo", "pixels", widget, widget.cget("-padx")}));
}

// Every text of the window stands whole: each label, button and check box with a text is shown
// inside the window at no less than the size it asks for, less at most its side padding.
inline void expect_texts_whole(const lumastra::tk::Widget& window) {
  const int left = window.winfo_int("rootx");
  const int top = window.winfo_int("rooty");
  const int width = window.winfo_int("width");
  const int height = window.winfo_int("height");
  const auto visit = [&](const auto& self, const lumastra::tk::Widget& parent) -> void {
    for (const lumastra::tk::Widget& child : parent.children()) {
      if (child.winfo("toplevel") != window.path()) continue;
      const std::string kind = child.winfo("class");
      if ((kind == "Label" || kind == "Button" || kind == "Checkbutton") && !child.cget("-text").empty()) {
        SCOPED_TRACE(child.path());
        EXPECT_EQ(child.winfo("ismapped"), "1");
        EXPECT_GE(child.winfo_int("width"), child.winfo_int("reqwidth") - 2 * side_padding(child));
        EXPECT_GE(child.winfo_int("height"), child.winfo_int("reqheight"));
        const int x = child.winfo_int("rootx") - left;
        const int y = child.winfo_int("rooty") - top;
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + child.winfo_int("width"), width);
        EXPECT_LE(y + child.winfo_int("height"), height);
      }
      self(self, child);
    }
  };
  visit(visit, window);
}

// The part of `shot` in the box, cut at the picture's edges.
inline lumastra::image::Rgba crop(const lumastra::image::Rgba& shot, const desktop::Box& box) {
  const int left = std::clamp(box.left, 0, shot.width);
  const int top = std::clamp(box.top, 0, shot.height);
  const int right = std::clamp(box.right + 1, left, shot.width);
  const int bottom = std::clamp(box.bottom + 1, top, shot.height);
  lumastra::image::Rgba part{right - left, bottom - top, {}};
  for (int y = top; y < bottom; ++y) {
    const auto row = shot.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * shot.width + left) * 4;
    part.pixels.insert(part.pixels.end(), row, row + static_cast<std::ptrdiff_t>(part.width) * 4);
  }
  return part;
}

// A button stands whole on the screen when its colour fills the box it asks for, less the focus
// ring around it and at most its side padding, where the window shows it. `shot` is the window's
// client area.
inline void expect_whole_button(const lumastra::image::Rgba& shot, const lumastra::tk::Widget& button, unsigned colour) {
  SCOPED_TRACE(button.path());
  const lumastra::tk::Widget window(button.interp(), button.winfo("toplevel"));
  const int ring = std::stoi(button.cget("-highlightthickness"));
  const int left = button.winfo_int("rootx") - window.winfo_int("rootx") + ring;
  const int top = button.winfo_int("rooty") - window.winfo_int("rooty") + ring;
  const int width = button.winfo_int("width") - 2 * ring;
  const int height = button.winfo_int("reqheight") - 2 * ring;
  const lumastra::image::Rgba seen = crop(shot, {left, top, left + width - 1, top + height - 1});
  const auto box = desktop::find_colour(seen, colour);
  ASSERT_TRUE(box) << "not on screen";
  EXPECT_EQ(seen.width, width) << "cut at the window's edge";
  EXPECT_EQ(seen.height, height) << "cut at the window's edge";
  EXPECT_EQ(box->right - box->left + 1, width) << "cut";
  EXPECT_GE(width, button.winfo_int("reqwidth") - 2 * ring - 2 * side_padding(button)) << "cut";
  EXPECT_EQ(box->bottom - box->top + 1, height) << "cut";
}
