#include <algorithm>

#include "base/file_copy.hpp"
#include "base/files.hpp"
#include "base/utf8_path.hpp"
#include "log/log.hpp"
#include "tk/dialogs.hpp"
#include "upload/failure_causes.hpp"
#include "upload/image_file_types.hpp"
#include "upload/naming.hpp"
#include "upload/upload_flows.hpp"
#include "upload/upload_limits.hpp"

namespace lumastra {

namespace fs = std::filesystem;

void UploadFlows::browse_and_upload() {
  const std::optional<std::string> picked =
      tk::open_file(context_.any_live_window(), "Resim dosyası seçin", kImageFileTypes);
  if (picked) upload_image(platform::path_from_utf8(*picked));
}

UploadOutcome UploadFlows::http_upload_file(const fs::path& file_path, const std::string& filename) {
  return lumastra::http_upload_file(context_.config.snapshot(), file_path, filename, context_.upload_options);
}

// Throws the size-limit text when the file is over `max_file_size`. A file whose size reads 0
// may still have content (a /proc file); the upload sends what it reads, so that is counted.
void UploadFlows::check_size(const Config& config, const fs::path& file_path) const {
  const double limit = config.at("max_file_size").get<double>();
  double size = static_cast<double>(platform::size_on_disk(file_path));
  if (size == 0 && limit >= 0)
    size = static_cast<double>(platform::readable_bytes(file_path, static_cast<std::uint64_t>(std::min(limit, 1e15)) + 1));
  if (size > limit) throw FileTooLarge(too_large_text(limit));
}

std::string UploadFlows::link_for(const Config& config, const std::string& server_filename) const {
  return make_link(config.at("server_url").get<std::string>(), "/uploads/", server_filename);
}

// A name from the host longer than file systems take is shortened once the copy under it
// failed, so that a file system that takes it keeps it whole.
fs::path UploadFlows::keep_local_copy(const fs::path& file_path, const std::string& server_filename) const {
  const fs::path destination = local_copy_path(context_.upload_dir, server_filename, file_path);
  try {
    platform::copy_with_times(file_path, destination);
    return destination;
  } catch (const std::exception&) {
    const std::string name = platform::utf8_of(destination.filename());
    if (name.size() <= kLongestFileName) throw;
    const fs::path shorter = destination.parent_path() / platform::path_from_utf8(shortened_name(name));
    platform::copy_with_times(file_path, shorter);
    return shorter;
  }
}

// The host has the file and the window shows its link: a copy that cannot be made is a
// warning of its own, not a failure of the upload.
void UploadFlows::keep_single_copy(const fs::path& file_path, const std::string& server_filename) {
  try {
    const fs::path copy = keep_local_copy(file_path, server_filename);
    log_line("✅ Resim yerel olarak kaydedildi: " + platform::utf8_of(copy));
  } catch (const std::exception& e) {
    log_line(std::string("⚠️ Yerel kopya kaydedilemedi: ") + e.what());
    tk::message_box(context_.any_live_window(), tk::MessageKind::warning, "Uyarı",
                    std::string("Resim yüklendi, link hazır; ancak yerel kopyası kaydedilemedi: ") + e.what());
  }
}

void UploadFlows::remember(UploadFlow flow, const fs::path& file_path, const std::string& server_filename,
                           const std::string& link, const fs::path& local_copy) {
  context_.upload_history.record({link, server_filename, base_name(platform::utf8_of(file_path)), {}, flow, local_copy});
}

std::string UploadFlows::take_name(const fs::path& file_path, StampPrecision precision) {
  const sync::Lock lock(names_mutex_);
  return names_.take(unique_name(platform::utf8_of(file_path), local_now(), precision));
}

// The exchange runs on a thread of its own; the footer shows it going up meanwhile.
void UploadFlows::upload_image(const fs::path& file_path) {
  try {
    const Config config = context_.config.snapshot();
    check_size(config, file_path);
    const std::string name = take_name(file_path, StampPrecision::seconds);
    const int shown = progress_.begin(base_name(platform::utf8_of(file_path)));
    context_.upload_runs.run<UploadOutcome>(
        [config, file_path, name, options = context_.upload_options, report = progress_.report_to(shown)] {
          return lumastra::http_upload_file(config, file_path, name, options, report);
        },
        [this, config, file_path, shown](std::future<UploadOutcome>& outcome) {
          progress_.end(shown);
          finish_upload(config, file_path, outcome);
        });
  } catch (const FileTooLarge& e) {
    feedback_.show_error_box(e.what());
  } catch (const std::exception& e) {
    feedback_.show_error_box(std::string("Yükleme sırasında hata oluştu: ") + e.what());
  }
}

void UploadFlows::finish_upload(const Config& config, const fs::path& file_path, std::future<UploadOutcome>& result) {
  try {
    const UploadOutcome outcome = result.get();
    if (!outcome.success) {
      feedback_.show_error_box(with_cause("Sunucuya yükleme başarısız!", outcome.cause));
      return;
    }
    const std::string link = link_for(config, outcome.server_filename);
    results_.show_upload_result(outcome.server_filename, link, file_path);
    // Recorded before the copy's warning can hold the flow: the host has the file.
    remember(UploadFlow::single, file_path, outcome.server_filename, link,
             local_copy_path(context_.upload_dir, outcome.server_filename, file_path));
    keep_single_copy(file_path, outcome.server_filename);
  } catch (const std::exception& e) {
    feedback_.show_error_box(std::string("Yükleme sırasında hata oluştu: ") + e.what());
  }
}

}  // namespace lumastra
