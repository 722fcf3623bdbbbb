#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/rgba.hpp"
#include "context/app_context.hpp"
#include "feedback/feedback.hpp"
#include "tk/widget.hpp"

namespace lumastra {

// What tells the result windows of a picked file and of a screen capture apart.
struct ResultWindowKind {
  const char* title;
  const char* heading;
  const char* preview_fallback;
  bool only_beside_a_shown_main_window;
};

// A button's font size in points and its own padding in pixels.
struct ButtonSize {
  int font = 10;
  tk::Pixels padx{20};
  tk::Pixels pady{8};
};

// A flat button of the result windows: white bold text on `background`, `pressed` while held.
tk::Options result_button(const char* text, const char* background, const char* pressed, tk::Callback command,
                          ButtonSize size = {});

extern const ResultWindowKind kUploadResult;
extern const ResultWindowKind kScreenshotResult;

// The windows that hand the user the links of finished uploads: one link with its preview,
// or the list of a bulk upload. UI thread only.
class ResultWindows {
 public:
  ResultWindows(AppContext& context, Feedback& feedback) : context_(context), feedback_(feedback) {}

  void show_upload_result(const std::string& filename, const std::string& link,
                          const std::filesystem::path& file_path);
  void show_screenshot_result(image::Rgba screenshot, const std::string& link,
                              const std::string& filename);
  void show_bulk_upload_results(const std::vector<std::string>& links, std::size_t count);
  // The uploads of the history, newest first. One window at a time: a second call raises it.
  void show_recent_uploads();

 private:
  // A result window's frame: the window, placed and shown, its main frame with the heading,
  // and the button row, laid out first so that the content above gives way, never the buttons.
  struct Frame {
    tk::Widget window;
    tk::Widget main_frame;
    tk::Widget button_frame;
  };
  struct Button {
    const char* name;
    const char* text;
    std::function<void()> command;
  };

  // The size is given at 96 DPI.
  Frame open_frame(const std::string& title, std::pair<tk::Pixels, tk::Pixels> size, bool resizable,
                   bool only_beside_a_shown_main_window, const std::string& heading);
  // The copy button, the open button when there is one, and the close button.
  void add_buttons(const Frame& frame, Button copy, std::optional<Button> open);
  // Makes the preview that fits a box of the given size in pixels; runs on a thread of its own.
  using PreviewMaker = std::function<image::Rgba(int width, int height)>;
  // The window shows at once, with the preview's box empty until the picture is ready.
  void build(const ResultWindowKind& kind, const std::string& filename, const std::string& link,
             PreviewMaker make_preview);
  tk::Widget new_window(bool only_beside_a_shown_main_window);
  void open_link(const std::string& link);

  AppContext& context_;
  Feedback& feedback_;
  tk::Widget recent_window_;
};

}  // namespace lumastra
