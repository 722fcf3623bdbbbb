#include <algorithm>

#include "log/log.hpp"
#include "platform/file_copy.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"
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

fs::path UploadFlows::keep_local_copy(const fs::path& file_path, const std::string& server_filename) const {
  const fs::path destination = local_copy_path(context_.upload_dir, server_filename, file_path);
  platform::copy_with_times(file_path, destination);
  return destination;
}

void UploadFlows::upload_image(const fs::path& file_path) {
  try {
    const Config config = context_.config.snapshot();
    check_size(config, file_path);
    const std::string name = unique_name(platform::utf8_of(file_path), local_now(), StampPrecision::seconds);
    const UploadOutcome outcome = http_upload_file(file_path, name);
    if (!outcome.success) {
      feedback_.show_error_box(with_cause("Sunucuya yükleme başarısız!", outcome.cause));
      return;
    }
    results_.show_upload_result(outcome.server_filename, link_for(config, outcome.server_filename), file_path);
    const fs::path copy = keep_local_copy(file_path, outcome.server_filename);
    log_line("✅ Resim yerel olarak kaydedildi: " + platform::utf8_of(copy));
  } catch (const FileTooLarge& e) {
    feedback_.show_error_box(e.what());
  } catch (const std::exception& e) {
    feedback_.show_error_box(std::string("Yükleme sırasında hata oluştu: ") + e.what());
  }
}

}  // namespace lumastra
