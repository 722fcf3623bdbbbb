#pragma once

#include <cstddef>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "feedback/feedback.hpp"
#include "history/upload_record.hpp"
#include "ui/result_window.hpp"
#include "upload/http_upload.hpp"
#include "upload/naming.hpp"
#include "sync/mutex.hpp"
#include "upload/upload_progress.hpp"

namespace lumastra {

// A file over the configured size limit; what() is the text the user sees.
class FileTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file of a bulk that the host took: the name it keeps it under, its link, and why its
// local copy could not be made, if it could not. The link holds either way.
struct UploadedFile {
  std::string server_filename;
  std::string link;
  std::optional<std::string> copy_failure;
};

// What the bulk flow's thread made of its files, for the summary.
struct BulkTally {
  std::size_t successful_uploads = 0;
  std::vector<std::string> failed_uploads;
  std::vector<std::string> successful_links;
  std::vector<std::string> copy_warnings;
};

// The bulk flow's window: the count of files handled, the bar and the file going up.
struct ProgressWindow {
  tk::Widget window;
  tk::Widget info;
  tk::Widget bar;
  tk::Widget current_file;
  std::shared_ptr<bool> running = std::make_shared<bool>(true);
};

// Uploads of files from disk: one picked file with its result window, or many with a
// progress window and a summary. They start on the UI thread; the exchanges with the host run
// on threads of their own (UploadRuns), and the steps after them come back to the UI thread.
class UploadFlows {
 public:
  UploadFlows(AppContext& context, Feedback& feedback, ResultWindows& results, UploadProgress& progress)
      : context_(context), feedback_(feedback), results_(results), progress_(progress) {}

  UploadOutcome http_upload_file(const std::filesystem::path& file_path, const std::string& filename);
  void browse_and_upload();
  void upload_image(const std::filesystem::path& file_path);
  void bulk_upload();
  // The bulk flow, for files picked in its dialog or dropped on the main window.
  void upload_multiple_images(const std::vector<std::filesystem::path>& file_paths,
                              UploadFlow flow = UploadFlow::bulk);
  // One file of a bulk, from any thread.
  UploadedFile upload_single_image(const std::filesystem::path& file_path, UploadFlow flow = UploadFlow::bulk,
                                   const http::ProgressReport& on_progress = {});

 private:
  // The unique name for `file_path` now, never one this run handed out before; from any thread.
  std::string take_name(const std::filesystem::path& file_path, StampPrecision precision) EXCLUDES(names_mutex_);
  void finish_upload(const Config& config, const std::filesystem::path& file_path,
                     std::future<UploadOutcome>& outcome);
  BulkTally upload_each(const std::vector<std::filesystem::path>& file_paths, UploadFlow flow, int run);
  // The bulk run's window, while it lives; UI thread only.
  const ProgressWindow* progress_window(int run) const;
  // Shows the `i`th of `total` files as the one going up. UI thread.
  void show_file(int run, std::size_t i, std::size_t total, const std::filesystem::path& file) const;
  void sum_up(int run, const BulkTally& tally);
  void check_size(const Config& config, const std::filesystem::path& file_path) const;
  std::string link_for(const Config& config, const std::string& server_filename) const;
  std::filesystem::path keep_local_copy(const std::filesystem::path& file_path,
                                        const std::string& server_filename) const;
  // Adds a finished upload to the history.
  void remember(UploadFlow flow, const std::filesystem::path& file_path, const std::string& server_filename,
                const std::string& link, const std::filesystem::path& local_copy);
  void keep_single_copy(const std::filesystem::path& file_path, const std::string& server_filename);

  AppContext& context_;
  Feedback& feedback_;
  ResultWindows& results_;
  UploadProgress& progress_;
  sync::Mutex names_mutex_;
  RunNames names_ GUARDED_BY(names_mutex_);
  std::map<int, ProgressWindow> progress_windows_;
  int next_run_ = 0;
};

}  // namespace lumastra
