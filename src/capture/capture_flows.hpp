#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/rgba.hpp"
#include "capture/screenshot_file.hpp"
#include "context/app_context.hpp"
#include "feedback/feedback.hpp"
#include "ui/result_window.hpp"
#include "base/rgba.hpp"
#include "upload/upload_progress.hpp"
#include "upload/upload_reply.hpp"

namespace lumastra {

// Screen captures uploaded as screenshots: the Print Screen key (on the hotkey thread) and
// the tray's capture command (started on the UI thread, its capture and exchange on a thread
// of their own).
class CaptureFlows {
 public:
  CaptureFlows(AppContext& context, Feedback& feedback, ResultWindows& results, UploadProgress& progress)
      : context_(context), feedback_(feedback), results_(results), progress_(progress) {}

  void setup_print_screen_listener();
  // Tells the user once when the system's snipping tool answers Print Screen as well.
  void notify_snipping_tool_once();
  void safe_auto_screenshot();
  void auto_screenshot();
  void show_screenshot_result(image::Rgba screenshot, const std::string& link, const std::string& filename);
  void safe_take_screenshot();
  void take_screenshot();

 private:
  // A capture stored as a new screenshot file in the uploads folder and offered to the host.
  struct Capture {
    image::Rgba screenshot;
    std::filesystem::path file;
    UploadOutcome outcome;
  };
  // Captures the screen into `file`, a reserved screenshot name, and uploads it.
  Capture capture_and_upload(const Config& config, const std::filesystem::path& file,
                             const http::ProgressReport& on_progress = {});
  void capture_for_tray(const std::shared_ptr<platform::TrayIcon>& icon);
  void finish_tray_capture(const Config& config, const Capture& capture);

  AppContext& context_;
  Feedback& feedback_;
  ResultWindows& results_;
  UploadProgress& progress_;
  ScreenshotFiles screenshot_files_;
  bool listening_ = false;
};

}  // namespace lumastra
