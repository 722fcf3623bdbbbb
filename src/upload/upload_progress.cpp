/*
 * Tracks the uploads under way and shows the newest one that has sent bytes, as a line with its
 * name and percentage. The line goes in the main window's footer, or in a small window of its own
 * while the main window is not viewable. begin adds an entry with no share yet. report_to hands
 * the exchange thread a callback from shares_to, which throttles reports and posts them to the UI
 * thread, where update stores the share and show redraws. end removes the entry; once nothing is
 * left to show, the footer text comes back and the small window is destroyed.
 */
#include "upload/upload_progress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "tk/placement.hpp"
#include "tk/text_fit.hpp"

namespace lumastra {

using namespace tk::literals;

namespace {

// The footer's resting text, put back when no upload is showing.
constexpr char kFooterText[] = "Korvelle Ekran Yakalama";
constexpr auto kReportEvery = std::chrono::milliseconds(100);

tk::Word line_font() { return {"Segoe UI", 9}; }

std::string line_of(const tk::Interp& interp, const std::string& name, double share) {
  // The floor means 0.999 shows 99, and 100 appears only once every byte is sent.
  const int percent = static_cast<int>(std::floor(share * 100));
  // The name is cut in its middle to fit 220 scaled pixels, and the percentage is written with the
  // sign first, as in "(%42)".
  return "📤 " + tk::fit_middle(interp, line_font(), name, tk::scaled(220_px)) + " (%" + std::to_string(percent) + ")";
}

}  // namespace

// The exchange reports every move it sees, many a second on a fast link.
http::ProgressReport shares_to(const UiThread& ui, std::function<void(double share)> on_share) {
  // Shared so every copy of the returned callback throttles against one clock. It starts at the
  // epoch, so the first report always passes.
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [&ui, on_share = std::move(on_share), last](std::uint64_t sent, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // A total of 0 is dropped, which avoids dividing by zero. A report with sent at or above total
    // always passes, so the final 100% is never throttled away.
    if (total == 0 || (now - *last < kReportEvery && sent < total)) return;
    *last = now;
    // Clamped so that sent running past total never shows above 100.
    const double share = std::min(1.0, static_cast<double>(sent) / static_cast<double>(total));
    // ui is captured by reference, so the UiThread must outlive every report handed out.
    ui.post([on_share, share] { on_share(share); });
  };
}

int UploadProgress::begin(const std::string& name) {
  // Numbers only grow, so an ended upload's number is never handed out again.
  uploads_.push_back({next_, name, std::nullopt});
  return next_++;
}

void UploadProgress::end(int upload) {
  // An unknown number erases nothing, but the line is still redrawn.
  std::erase_if(uploads_, [upload](const Shown& shown) { return shown.upload == upload; });
  show();
}

void UploadProgress::update(int upload, double share) {
  // A share posted after end() finds no entry and changes nothing.
  for (Shown& shown : uploads_)
    if (shown.upload == upload) shown.share = share;
  show();
}

http::ProgressReport UploadProgress::report_to(int upload) {
  return shares_to(context_.ui, [this, upload](double share) { update(upload, share); });
}

tk::Widget UploadProgress::footer_label() const {
  return {context_.root, ".main_container.footer_frame.footer_content.footer_label"};
}

// A window of the main window's, not tied to it: Tk would withdraw it with its hidden master.
tk::Widget UploadProgress::small_window_label() {
  // Created on first need and reused while it exists; it is centred once, at creation.
  if (!small_window_.exists()) {
    small_window_ = context_.root.root().toplevel("upload_progress");
    small_window_.title("📤 Yükleniyor");
    small_window_.geometry(300_px, 50_px);
    small_window_.configure({{"-bg", "#f8f9fa"}});
    small_window_.resizable(false, false);
    small_window_.label("progress_label", {{"-font", line_font()}, {"-bg", "#f8f9fa"}, {"-fg", "#495057"}})
        .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 8_px}});
    tk::center_window_on_screen(small_window_);
  }
  return small_window_.child("progress_label");
}

void UploadProgress::show() {
  // Without a main window nothing is drawn, and a small window that exists is left as it is.
  if (!context_.main_window_exists()) return;
  const tk::Widget footer = footer_label();
  // Searching from the back finds the most recently begun upload that has sent bytes; entries
  // still at nullopt are skipped.
  const auto newest =
      std::find_if(uploads_.rbegin(), uploads_.rend(), [](const Shown& shown) { return shown.share.has_value(); });
  if (newest == uploads_.rend()) {
    if (footer.exists()) footer.configure({{"-text", kFooterText}});
    if (small_window_.exists()) small_window_.destroy();
    return;
  }
  const std::string line = line_of(context_.root, newest->name, *newest->share);
  // A footer that is viewable takes the line, and the small window goes away so the line is not
  // shown twice.
  if (context_.main_window.viewable && footer.exists()) {
    footer.configure({{"-text", line}});
    if (small_window_.exists()) small_window_.destroy();
  } else {
    small_window_label().configure({{"-text", line}});
  }
}

}  // namespace lumastra
