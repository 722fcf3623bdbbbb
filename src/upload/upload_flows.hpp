#pragma once

#include <filesystem>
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

// Uploads of files from disk: one picked file with its result window, or many with a
// progress window and a summary. UI thread only.
class UploadFlows {
 public:
  UploadFlows(AppContext& context, Feedback& feedback, ResultWindows& results)
      : context_(context), feedback_(feedback), results_(results) {}

  UploadOutcome http_upload_file(const std::filesystem::path& file_path, const std::string& filename);
  void browse_and_upload();
  void upload_image(const std::filesystem::path& file_path);
  void bulk_upload();
  // The bulk flow, for files picked in its dialog or dropped on the main window.
  void upload_multiple_images(const std::vector<std::filesystem::path>& file_paths,
                              UploadFlow flow = UploadFlow::bulk);
  UploadedFile upload_single_image(const std::filesystem::path& file_path, UploadFlow flow = UploadFlow::bulk);

 private:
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
  RunNames names_;
};

}  // namespace lumastra
