#include <chrono>
#include <memory>

#include "base/utf8_path.hpp"
#include "log/log.hpp"
#include "platform/desktop/toolkit_setup.hpp"
#include "tk/dialogs.hpp"
#include "tk/loop.hpp"
#include "tk/placement.hpp"
#include "ui/bulk_texts.hpp"
#include "upload/failure_causes.hpp"
#include "upload/image_file_types.hpp"
#include "upload/naming.hpp"
#include "upload/upload_flows.hpp"

namespace lumastra {

using namespace tk::literals;

namespace fs = std::filesystem;

namespace {

struct ProgressWindow {
  tk::Widget window;
  tk::Widget info;
  tk::Widget bar;
  tk::Widget current_file;
  std::shared_ptr<bool> running = std::make_shared<bool>(true);
};

ProgressWindow build_progress_window(const tk::Widget& main_window, std::size_t total) {
  ProgressWindow progress;
  // Tk withdraws a transient whose master is withdrawn: tied to a hidden main window, the
  // window and its grab would hold the program with nothing on screen.
  const bool main_shown = main_window.winfo("viewable") == "1";
  progress.window = main_window.toplevel("");
  progress.window.title("📁 Toplu Yükleme");
  progress.window.geometry(400_px, 200_px);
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
                               .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 20_px}, {"-pady", 20_px}});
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
UploadedFile UploadFlows::upload_single_image(const fs::path& file_path, UploadFlow flow) {
  const Config config = context_.config.snapshot();
  check_size(config, file_path);
  const std::string name = names_.take(unique_name(platform::utf8_of(file_path), local_now(), StampPrecision::milliseconds));
  const UploadOutcome outcome = http_upload_file(file_path, name);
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

void UploadFlows::upload_multiple_images(const std::vector<fs::path>& file_paths, UploadFlow flow) {
  if (file_paths.empty()) return;
  if (!context_.main_window_exists()) {
    log_line("Ana pencere bulunamadı, toplu yükleme işlemi iptal edildi");
    return;
  }
  const std::size_t total = file_paths.size();
  const ProgressWindow progress = build_progress_window(context_.root.root(), total);
  std::size_t successful_uploads = 0;
  std::vector<std::string> failed_uploads;
  std::vector<std::string> successful_links;
  std::vector<std::string> copy_warnings;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string filename = base_name(platform::utf8_of(file_paths[i]));
    try {
      progress.current_file.configure({{"-text", "Yükleniyor: " + filename}});
      progress.info.configure({{"-text", progress_count_text(i, total)}});
      progress.bar.configure({{"-value", static_cast<long long>(i)}});
      context_.root.update();
      const UploadedFile uploaded = upload_single_image(file_paths[i], flow);
      successful_links.push_back(uploaded.link);
      ++successful_uploads;
      if (uploaded.copy_failure) copy_warnings.push_back(filename + ": " + *uploaded.copy_failure);
    } catch (const std::exception& e) {
      failed_uploads.push_back(filename + ": " + e.what());
    }
  }
  progress.bar.configure({{"-value", static_cast<long long>(total)}});
  progress.info.configure({{"-text", final_count_text(successful_uploads, total)}});
  progress.current_file.configure({{"-text", "Tamamlandı!"}});
  context_.root.update();
  *progress.running = false;

  if (!failed_uploads.empty()) {
    tk::message_box(progress.window, tk::MessageKind::warning, "Toplu Yükleme Tamamlandı",
                    bulk_summary_text(successful_uploads, failed_uploads, successful_links, copy_warnings));
  } else {
    results_.show_bulk_upload_results(successful_links, successful_uploads);
    if (!copy_warnings.empty())
      tk::message_box(progress.window, tk::MessageKind::warning, "Uyarı", copy_warnings_text(copy_warnings));
  }
  tk::after(context_.delays.progress_close, [window = progress.window] { window.destroy(); });
}

}  // namespace lumastra
