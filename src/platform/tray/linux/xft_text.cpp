/*
 * Measures and draws UTF-8 text with Xft, splitting it into runs of characters that share a font.
 * Each character is looked up in the sans-serif base font first, then in a cache, then through a
 * fontconfig match. Every font opened is kept until the destructor closes it, and ascent and
 * descent grow to cover all of them, so height() can grow after width or draw meets a character
 * that needs a new font.
 */
#include "platform/tray/linux/xft_text.hpp"

#include <algorithm>
#include <stdexcept>

namespace lumastra::platform {
namespace {

// Presentation selectors and joiners only steer the glyph before them.
bool is_invisible(FcChar32 c) { return c == 0xFE0E || c == 0xFE0F || c == 0x200D; }

// Decoding stops at the first malformed sequence, and the rest of the text is dropped.
std::vector<FcChar32> decode(std::string_view utf8) {
  std::vector<FcChar32> chars;
  const auto* bytes = reinterpret_cast<const FcChar8*>(utf8.data());
  int left = static_cast<int>(utf8.size());
  while (left > 0) {
    FcChar32 c = 0;
    const int used = FcUtf8ToUcs4(bytes, &c, left);
    if (used <= 0) break;
    chars.push_back(c);
    bytes += used;
    left -= used;
  }
  return chars;
}

}  // namespace

XftText::XftText(Display* display, int screen, double pixel_size)
    : display_(display), screen_(screen), pixel_size_(pixel_size) {
  base_ = XftFontOpen(display_, screen_, XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE,
                      XftTypeDouble, pixel_size_, nullptr);
  // Without a base font nothing could be drawn, so construction fails.
  if (!base_) throw std::runtime_error("no font for the tray menu");
  opened_.push_back(base_);
  ascent_ = base_->ascent;
  descent_ = base_->descent;
}

XftText::~XftText() {
  for (XftFont* font : opened_) XftFontClose(display_, font);
}

XftFont* XftText::font_for(FcChar32 c) {
  if (XftCharExists(display_, base_, c)) return base_;
  if (const auto known = fallback_.find(c); known != fallback_.end()) return known->second;
  // The pattern asks only for this one character, at the same pixel size.
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, c);
  FcPattern* pattern = FcPatternBuild(nullptr, FC_PIXEL_SIZE, FcTypeDouble, pixel_size_, FC_CHARSET, FcTypeCharSet,
                                      wanted, nullptr);
  FcCharSetDestroy(wanted);
  XftFont* font = base_;
  if (pattern) {
    FcResult result{};
    if (FcPattern* match = XftFontMatch(display_, screen_, pattern, &result)) {
      // On success Xft owns the matched pattern; only a failed open leaves it to be destroyed
      // here.
      if (XftFont* opened = XftFontOpenPattern(display_, match)) {
        font = opened;
        opened_.push_back(opened);
        ascent_ = std::max(ascent_, opened->ascent);
        descent_ = std::max(descent_, opened->descent);
      } else {
        FcPatternDestroy(match);
      }
    }
    FcPatternDestroy(pattern);
  }
  // A character with no better font is cached as base_, so its search is not repeated.
  fallback_[c] = font;
  return font;
}

std::vector<XftText::Run> XftText::runs(std::string_view utf8) {
  std::vector<Run> found;
  for (const FcChar32 c : decode(utf8)) {
    if (is_invisible(c)) continue;
    XftFont* font = font_for(c);
    // Neighbouring characters that share a font join one run: with the emoji in a fallback font, a
    // label of two words around an emoji gives three runs.
    if (found.empty() || found.back().font != font) found.push_back({font, {}});
    found.back().chars.push_back(c);
  }
  return found;
}

int XftText::width(std::string_view utf8) {
  int total = 0;
  for (const Run& run : runs(utf8)) {
    XGlyphInfo extents{};
    XftTextExtents32(display_, run.font, run.chars.data(), static_cast<int>(run.chars.size()), &extents);
    total += extents.xOff;
  }
  return total;
}

void XftText::draw(XftDraw* draw, const XftColor& color, int x, int baseline, std::string_view utf8) {
  for (const Run& run : runs(utf8)) {
    const int count = static_cast<int>(run.chars.size());
    XftDrawString32(draw, &color, run.font, x, baseline, run.chars.data(), count);
    XGlyphInfo extents{};
    XftTextExtents32(display_, run.font, run.chars.data(), count, &extents);
    // Each run starts where the previous run's advance ended, which matches the sum that width
    // returns.
    x += extents.xOff;
  }
}

}  // namespace lumastra::platform
