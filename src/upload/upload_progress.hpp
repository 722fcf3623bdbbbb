#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "tk/widget.hpp"
#include "upload/http_exchange.hpp"

namespace lumastra {

// For the exchange's thread: hands each share of the form sent (0 to 1) to `on_share` on the
// UI thread, a few times a second; the user's eye needs no more.
http::ProgressReport shares_to(const UiThread& ui, std::function<void(double share)> on_share);

// The uploads going up, shown where the user looks: the file's name and the share sent, in the
// main window's footer, or in a small window of their own while the main window is hidden.
// With several under way the newest is shown. UI thread only, but for what report_to() hands out.
class UploadProgress {
 public:
  explicit UploadProgress(AppContext& context) : context_(context) {}
  UploadProgress(const UploadProgress&) = delete;
  UploadProgress& operator=(const UploadProgress&) = delete;

  // Shows the upload of `name` from its first bytes sent until end(); returns its number. Nothing
  // shows before: a screen capture's upload would otherwise put its progress in the picture.
  int begin(const std::string& name);
  void end(int upload);
  // For the exchange's thread: hands the shares of `upload` to the UI thread.
  http::ProgressReport report_to(int upload);

 private:
  struct Shown {
    int upload;
    std::string name;
    std::optional<double> share;  // none until the first bytes went
  };
  void update(int upload, double share);
  void show();
  tk::Widget footer_label() const;
  tk::Widget small_window_label();

  AppContext& context_;
  std::vector<Shown> uploads_;
  int next_ = 0;
  tk::Widget small_window_;
};

}  // namespace lumastra
