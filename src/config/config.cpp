/*
 * Builds the default configuration, loads the configuration file once at start with a check of the
 * upload address's scheme, and turns a record into the settings file's CRLF text. A file that
 * cannot be read, is not JSON, or names an upload address that is neither https nor http falls
 * back whole to the defaults, and the failure is only logged. read_flag reads one key through the
 * shared truthiness rules.
 */
#include "config/config.hpp"

#include <string>

#include "base/files.hpp"
#include "base/utf8_path.hpp"
#include "config/json_file.hpp"
#include "config/truthiness.hpp"
#include "log/log.hpp"
#include "text/ascii_case.hpp"

namespace lumastra {
Config default_config() {
  const std::string base(default_server_url);
  Config record;
  record["server_url"] = base;
  record["upload_path"] = "/uploads/";
  // Built from the same base as server_url, so both point at one host.
  record["upload_endpoint"] = base + "/upload.php";
  record["max_file_size"] = 10 * 1024 * 1024;
  record["allowed_extensions"] = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"};
  record["auto_copy_link"] = true;
  record["auto_startup"] = false;
  record["app_name"] = "Korvelle Uploader";
  record["version"] = "1.0.0";
  return record;
}

namespace {

// The upload address takes https, or http with a warning: any other scheme the HTTP client
// knows would read local files (file://) or speak to other services. True for http.
bool unencrypted_endpoint(const Config& record) {
  // A record that is not an object, lacks the key or holds a non-string there is let through: no
  // warning and no error.
  const auto endpoint = record.is_object() ? record.find("upload_endpoint") : record.end();
  if (!record.is_object() || endpoint == record.end() || !endpoint->is_string()) return false;
  const std::string address = lower_ascii(endpoint->get<std::string>());
  if (address.starts_with("https://")) return false;
  if (address.starts_with("http://")) return true;
  throw std::runtime_error("upload_endpoint is not an https or http address: " + endpoint->get<std::string>());
}

}  // namespace

Config load_config(const std::filesystem::path& file) {
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored)) {
    try {
      Config record = read_json_file(file);
      const bool unencrypted = unencrypted_endpoint(record);
      log_line("✅ Konfigürasyon dosyası yüklendi: " + platform::utf8_of(file));
      if (unencrypted) log_line("⚠️ Yükleme adresi http ile başlıyor: yüklemeler şifrelenmeden gönderilecek");
      return record;
    } catch (const std::exception& e) {
      log_line(std::string("⚠️ Konfigürasyon dosyası okunamadı: ") + e.what());
    }
  }
  log_line("ℹ️ Varsayılan konfigürasyon kullanılıyor");
  return default_config();
}

std::string settings_text(const Config& record) {
  const std::string text = record.dump(2, ' ', false);
  // JSON strings escape their own line breaks, so every LF here is a layout break.
  std::string crlf;
  // Room for one extra CR per eight characters; a text with more line breaks simply grows.
  crlf.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

void write_config(const Config& record, const std::filesystem::path& file) {
  platform::replace_file(file, settings_text(record));
}

bool read_flag(const Config& record, const char* key, bool fallback) {
  if (!record.is_object())
    throw std::runtime_error(std::string("configuration is not an object: cannot read '") + key +
                             "' from a " + record.type_name());
  const auto found = record.find(key);
  return found == record.end() ? fallback : json_truthy(*found);
}

}  // namespace lumastra
