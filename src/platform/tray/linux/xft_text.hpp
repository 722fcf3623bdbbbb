#pragma once

#include <X11/Xft/Xft.h>

#include <map>
#include <string_view>
#include <vector>

namespace lumastra::platform {

// Text drawn with Xft in one size, each character in the first font that has it: menu labels
// mix Latin and Turkish letters with emoji, which no single font holds.
class XftText {
 public:
  XftText(Display* display, int screen, double pixel_size);
  ~XftText();
  XftText(const XftText&) = delete;
  XftText& operator=(const XftText&) = delete;

  int width(std::string_view utf8);
  int ascent() const { return ascent_; }
  int height() const { return ascent_ + descent_; }
  void draw(XftDraw* draw, const XftColor& color, int x, int baseline, std::string_view utf8);

 private:
  struct Run {
    XftFont* font;
    std::vector<FcChar32> chars;
  };
  std::vector<Run> runs(std::string_view utf8);
  XftFont* font_for(FcChar32 c);

  Display* display_;
  int screen_;
  double pixel_size_;
  XftFont* base_;
  std::map<FcChar32, XftFont*> fallback_;
  std::vector<XftFont*> opened_;
  int ascent_;
  int descent_;
};

}  // namespace lumastra::platform
