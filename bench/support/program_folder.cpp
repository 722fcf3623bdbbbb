/*
 * Prepares and watches the working folder of a program under test. write_config() points both the
 * server and the upload endpoint at `base_url`, and wait_for_output() polls the program's output
 * file.
 */
#include "support/program_folder.hpp"

#include <fstream>
#include <stdexcept>
#include <thread>

#include "file_text.hpp"
#include "support/figures.hpp"

namespace bench {

void write_config(const std::filesystem::path& dir, const std::string& base_url) {
  std::ofstream(dir / "korvelle_config.json") << R"({
  "server_url": ")" << base_url << R"(",
  "upload_path": "/uploads/",
  "upload_endpoint": ")" << base_url << R"(/upload.php",
  "max_file_size": 10485760,
  "allowed_extensions": [".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"],
  "auto_copy_link": true,
  "auto_startup": false,
  "app_name": "Korvelle Uploader",
  "version": "1.0.0"
}
)";
}

void wait_for_output(const std::filesystem::path& output, const std::string& text) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The whole file is read again on each pass, every 10 ms, so text printed before the call also
  // matches.
  while (read_file(output).find(text) == std::string::npos) {
    if (Clock::now() > deadline) throw std::runtime_error("the program did not print '" + text + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace bench
