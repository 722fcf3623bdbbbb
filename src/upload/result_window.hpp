#pragma once

#include "tk/word.hpp"

namespace lumastra {

// The flat, coloured buttons along the bottom of every result window.
tk::Options result_button(const char* text, const char* background, const char* pressed,
                          tk::Callback command);

// What tells the result windows of a picked file and of a screen capture apart.
struct ResultWindowKind {
  const char* title;
  const char* heading;
  const char* preview_fallback;
  bool only_beside_a_shown_main_window;
};

extern const ResultWindowKind kUploadResult;
extern const ResultWindowKind kScreenshotResult;

}  // namespace lumastra
