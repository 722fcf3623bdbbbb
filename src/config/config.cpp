#include "config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "config/json_file.hpp"
#include "config/truthiness.hpp"
#include "log/log.hpp"

namespace lumastra {
namespace {

[[noreturn]] void throw_errno(const std::filesystem::path& file) {
  throw std::system_error(errno, std::generic_category(), file.string());
}

// Unique within the process and, through the pid, across processes sharing the folder.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                     "-" + std::to_string(counter++);
  return file.parent_path() / name;
}

void write_all(int fd, const std::string& text, const std::filesystem::path& file) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(file);
    done += static_cast<std::size_t>(n);
  }
}

void keep_mode_of(const std::filesystem::path& old_file, int fd) {
  struct stat old_stat {};
  if (::stat(old_file.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
}

}  // namespace

Config default_config() {
  const std::string base(default_server_url);
  Config record;
  record["server_url"] = base;
  record["upload_path"] = "/uploads/";
  record["upload_endpoint"] = base + "/upload.php";
  record["max_file_size"] = 10 * 1024 * 1024;
  record["allowed_extensions"] = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"};
  record["auto_copy_link"] = true;
  record["auto_startup"] = false;
  record["app_name"] = "Korvelle Uploader";
  record["version"] = "1.0.0";
  return record;
}

Config load_config(const std::filesystem::path& file) {
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored)) {
    try {
      Config record = read_json_file(file);
      log_line("✅ Konfigürasyon dosyası yüklendi: " + file.string());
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
  crlf.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

void write_config(const Config& record, const std::filesystem::path& file) {
  const std::string text = settings_text(record);
  const std::filesystem::path temporary = temporary_beside(file);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(file);
  try {
    keep_mode_of(file, fd);
    write_all(fd, text, file);
    if (::fsync(fd) != 0) throw_errno(file);
    if (::close(fd) != 0) {
      fd = -1;
      throw_errno(file);
    }
    fd = -1;
    if (::rename(temporary.c_str(), file.c_str()) != 0) throw_errno(file);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
}

bool read_flag(const Config& record, const char* key, bool fallback) {
  if (!record.is_object())
    throw std::runtime_error(std::string("configuration is not an object: cannot read '") + key +
                             "' from a " + record.type_name());
  const auto found = record.find(key);
  return found == record.end() ? fallback : json_truthy(*found);
}

}  // namespace lumastra
