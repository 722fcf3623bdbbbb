#include <cmath>

#include "app/modern_image_uploader.hpp"
#include "log/log.hpp"
#include "platform/file_copy.hpp"
#include "tk/dialogs.hpp"
#include "upload/http_upload.hpp"
#include "upload/image_file_types.hpp"
#include "upload/naming.hpp"
#include "upload/upload_limits.hpp"

namespace lumastra {

namespace fs = std::filesystem;

void ModernImageUploader::browse_and_upload() {
  const std::optional<std::string> picked =
      tk::open_file(any_live_window(), "Resim dosyası seçin", kImageFileTypes);
  if (picked) upload_image(*picked);
}

UploadOutcome ModernImageUploader::http_upload_file(const fs::path& file_path,
                                                    const std::string& filename) {
  return lumastra::http_upload_file(config, file_path, filename, upload_options);
}

// Throws the size-limit text when the file is over `max_file_size`.
void ModernImageUploader::check_size(const fs::path& file_path) const {
  const double limit = config.at("max_file_size").get<double>();
  if (static_cast<double>(platform::size_on_disk(file_path)) > limit)
    throw FileTooLarge(too_large_text(limit));
}

std::string ModernImageUploader::link_for(const std::string& server_filename) const {
  return make_link(config.at("server_url").get<std::string>(), "/uploads/", server_filename);
}

fs::path ModernImageUploader::keep_local_copy(const fs::path& file_path,
                                              const std::string& server_filename) const {
  const fs::path destination = local_copy_path(upload_dir, server_filename, file_path);
  platform::copy_with_times(file_path, destination);
  return destination;
}

void ModernImageUploader::upload_image(const fs::path& file_path) {
  try {
    check_size(file_path);
    const std::string name =
        unique_name(file_path.string(), local_now(), StampPrecision::seconds);
    const UploadOutcome outcome = http_upload_file(file_path, name);
    if (!outcome.success) {
      show_error_box("Sunucuya yükleme başarısız!");
      return;
    }
    show_upload_result(outcome.server_filename, link_for(outcome.server_filename), file_path);
    const fs::path copy = keep_local_copy(file_path, outcome.server_filename);
    log_line("✅ Resim yerel olarak kaydedildi: " + copy.string());
  } catch (const FileTooLarge& e) {
    show_error_box(e.what());
  } catch (const std::exception& e) {
    show_error_box(std::string("Yükleme sırasında hata oluştu: ") + e.what());
  }
}

void ModernImageUploader::center_window_on_screen(const tk::Widget& window) {
  window.update_idletasks();
  const auto half = [](int difference) { return static_cast<int>(std::floor(difference / 2.0)); };
  const int x = half(window.winfo_int("screenwidth") - window.winfo_int("width"));
  const int y = half(window.winfo_int("screenheight") - window.winfo_int("height"));
  window.geometry("+" + std::to_string(x) + "+" + std::to_string(y));
}

}  // namespace lumastra
