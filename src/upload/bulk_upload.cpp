#include <chrono>
#include <memory>

#include "base/utf8_path.hpp"
#include "log/log.hpp"
#include "platform/desktop/toolkit_setup.hpp"
#include "tk/dialogs.hpp"
#include "tk/loop.hpp"
#include "tk/placement.hpp"
#include "ui/bulk_texts.hpp"
#include "ui/fitted_label.hpp"
#include "upload/failure_causes.hpp"
#include "upload/image_file_types.hpp"
#include "upload/naming.hpp"
#include "upload/upload_flows.hpp"

namespace lumastra {

using namespace tk::literals;

namespace fs = std::filesystem;

namespace {

constexpr double kShareOfAMark = 0.99;
constexpr tk::Pixels kProgressWidth{400};
constexpr tk::Pixels kProgressPadding{20};

ProgressWindow build_progress_window(const tk::Widget& main_window, std::size_t total) {
  ProgressWindow progress;
  // Tk withdraws a transient whose master is withdrawn: tied to a hidden main window, the
  // window and its grab would hold the program with nothing on screen.
  const bool main_shown = main_window.winfo("viewable") == "1";
  progress.window = main_window.toplevel("");
  progress.window.title("📁 Toplu Yükleme");
  progress.window.geometry(kProgressWidth, 200_px);
  progress.window.configure({{"-bg", "#ffffff"}});
  progress.window.resizable(false, false);
  if (main_shown) progress.window.transient(main_window);
  if (!main_shown || !platform::desktop_places_transient_windows()) tk::center_window_on_screen(progress.window);
  progress.window.grab_set();
  // Closing it mid-run would lose the remaining files unseen; once the run is over it goes.
  progress.window.protocol("WM_DELETE_WINDOW", [window = progress.window, running = progress.running] {
    if (!*running) window.destroy();
  });
  const tk::Widget frame = progress.window.frame("progress_frame", {{"-bg", "#ffffff"}})
                               .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", kProgressPadding}, {"-pady", kProgressPadding}});
  frame.label("title_label", {{"-text", "📁 Toplu Resim Yükleme"}, {"-font", {"Segoe UI", 12, "bold"}}, {"-bg", "#ffffff"}, {"-fg", "#212529"}})
      .pack({{"-pady", {0_px, 10_px}}});
  progress.info = frame.label("progress_info", {{"-text", progress_count_text(0, total)}, {"-font", {"Segoe UI", 10}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}})
                      .pack({{"-pady", {0_px, 10_px}}});
  progress.bar = frame.progressbar("progress_bar", {{"-length", 350_px}, {"-mode", "determinate"}, {"-maximum", static_cast<long long>(total)}})
                     .pack({{"-pady", {0_px, 10_px}}});
  progress.current_file = frame.label("current_file_label", {{"-text", ""}, {"-font", {"Segoe UI", 9}}, {"-bg", "#ffffff"}, {"-fg", "#495057"}})
                              .pack({{"-pady", {0_px, 10_px}}});
  return progress;
}

}  // namespace

void UploadFlows::bulk_upload() {
  const std::vector<std::string> picked = tk::open_files(
      context_.any_live_window(), "Toplu resim yükleme - Birden fazla dosya seçin", kImageFileTypes);
  std::vector<fs::path> paths;
  for (const std::string& path : picked) paths.push_back(platform::path_from_utf8(path));
  upload_multiple_images(paths);
}

// Once the host has the file its link counts, whatever becomes of the local copy.
UploadedFile UploadFlows::upload_single_image(const fs::path& file_path, UploadFlow flow,
                                              const http::ProgressReport& on_progress) {
  const Config config = context_.config.snapshot();
  check_size(config, file_path);
  const std::string name = take_name(file_path, StampPrecision::milliseconds);
  const UploadOutcome outcome =
      lumastra::http_upload_file(config, file_path, name, context_.upload_options, on_progress);
  if (!outcome.success) throw std::runtime_error(with_cause("Sunucuya yükleme başarısız!", outcome.cause));
  UploadedFile uploaded{outcome.server_filename, link_for(config, outcome.server_filename), std::nullopt};
  fs::path copy;
  try {
    copy = keep_local_copy(file_path, outcome.server_filename);
  } catch (const std::exception& e) {
    uploaded.copy_failure = e.what();
  }
  log_line("✅ Upload başarılı: " + outcome.server_filename);
  log_line("🔗 Link: " + uploaded.link);
  if (uploaded.copy_failure) log_line("⚠️ Yerel kopya kaydedilemedi: " + *uploaded.copy_failure);
  remember(flow, file_path, outcome.server_filename, uploaded.link, copy);
  return uploaded;
}

// The files go up one after another on a thread of their own, in one connection to the host;
// the progress window stays modal over the main window meanwhile, as the run's own.
void UploadFlows::upload_multiple_images(const std::vector<fs::path>& file_paths, UploadFlow flow) {
  if (file_paths.empty()) return;
  if (!context_.main_window_exists()) {
    log_line("Ana pencere bulunamadı, toplu yükleme işlemi iptal edildi");
    return;
  }
  const int run = next_run_++;
  progress_windows_.emplace(run, build_progress_window(context_.root.root(), file_paths.size()));
  // The window never shows without a file.
  show_file(run, 0, file_paths.size(), file_paths[0]);
  context_.upload_runs.run<BulkTally>([this, file_paths, flow, run] { return upload_each(file_paths, flow, run); },
                                      [this, run](std::future<BulkTally>& tally) { sum_up(run, tally.get()); });
}

const ProgressWindow* UploadFlows::progress_window(int run) const {
  const auto found = progress_windows_.find(run);
  return found != progress_windows_.end() && found->second.window.exists() ? &found->second : nullptr;
}

void UploadFlows::show_file(int run, std::size_t i, std::size_t total, const fs::path& file) const {
  if (const ProgressWindow* progress = progress_window(run)) {
    set_fitted_text(progress->current_file, "Yükleniyor: " + base_name(platform::utf8_of(file)),
                    tk::scaled(kProgressWidth) - 2 * tk::scaled(kProgressPadding));
    progress->info.configure({{"-text", progress_count_text(i, total)}});
    progress->bar.configure({{"-value", static_cast<long long>(i)}});
  }
}

// The flow's thread. The window hears of each file as it starts, and of the share of it sent,
// which moves the bar between the file's place and the next.
BulkTally UploadFlows::upload_each(const std::vector<fs::path>& file_paths, UploadFlow flow, int run) {
  BulkTally tally;
  const std::size_t total = file_paths.size();
  for (std::size_t i = 0; i < total; ++i) {
    const std::string filename = base_name(platform::utf8_of(file_paths[i]));
    try {
      // The window shows the file before it goes; it opened showing the first.
      if (i > 0)
        context_.upload_runs.run_on_ui_thread(
            [this, run, i, total, file = file_paths[i]] { show_file(run, i, total, file); });
      // A file counts once the host has replied: all its bytes sent leave the bar short of its mark.
      const UploadedFile uploaded =
          upload_single_image(file_paths[i], flow, shares_to(context_.ui, [this, run, i](double share) {
                                if (const ProgressWindow* progress = progress_window(run))
                                  progress->bar.configure({{"-value", static_cast<double>(i) + share * kShareOfAMark}});
                              }));
      tally.successful_links.push_back(uploaded.link);
      ++tally.successful_uploads;
      if (uploaded.copy_failure) tally.copy_warnings.push_back(filename + ": " + *uploaded.copy_failure);
    } catch (const std::exception& e) {
      tally.failed_uploads.push_back(filename + ": " + e.what());
    }
  }
  return tally;
}

void UploadFlows::sum_up(int run, const BulkTally& tally) {
  const auto found = progress_windows_.find(run);
  if (found == progress_windows_.end()) return;
  const ProgressWindow progress = found->second;
  progress_windows_.erase(found);
  const std::size_t total = tally.successful_uploads + tally.failed_uploads.size();
  *progress.running = false;
  if (!progress.window.exists()) return;
  progress.bar.configure({{"-value", static_cast<long long>(total)}});
  progress.info.configure({{"-text", final_count_text(tally.successful_uploads, total)}});
  progress.current_file.configure({{"-text", "Tamamlandı!"}});

  if (!tally.failed_uploads.empty()) {
    tk::message_box(progress.window, tk::MessageKind::warning, "Toplu Yükleme Tamamlandı",
                    bulk_summary_text(tally.successful_uploads, tally.failed_uploads, tally.successful_links,
                                      tally.copy_warnings));
  } else {
    results_.show_bulk_upload_results(tally.successful_links, tally.successful_uploads);
    if (!tally.copy_warnings.empty())
      tk::message_box(progress.window, tk::MessageKind::warning, "Uyarı", copy_warnings_text(tally.copy_warnings));
  }
  tk::after(context_.delays.progress_close, [window = progress.window] { window.destroy(); });
}

}  // namespace lumastra
