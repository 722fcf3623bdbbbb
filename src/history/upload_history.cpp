#include "history/upload_history.hpp"

#include <ctime>
#include <system_error>

#include "base/files.hpp"
#include "base/local_time.hpp"
#include "history/history_text.hpp"
#include "log/log.hpp"

namespace lumastra {

namespace {

// 500 records of long names and links stay far below this; a larger file is not ours.
constexpr std::uint64_t kMaxHistoryBytes = 8 * 1024 * 1024;

std::string local_time_text() {
  const platform::LocalTime now = platform::local_now();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &now.calendar);
  return text;
}

}  // namespace

void UploadHistory::record(UploadRecord record) {
  record.time = local_time_text();
  sync::Lock lock(mutex_);
  if (!records_) records_ = read_file();
  records_->push_back(std::move(record));
  if (records_->size() > kHistoryLimit)
    records_->erase(records_->begin(), records_->end() - static_cast<std::ptrdiff_t>(kHistoryLimit));
  try {
    // Renamed into place whole, as the settings are; without waiting for the disk at every
    // file of a bulk run.
    platform::replace_file(file_, history_text(*records_), platform::Durability::survives_crash);
    damage_reported_ = false;
  } catch (const std::exception& e) {
    log_line(std::string("❌ Yükleme geçmişi kaydedilemedi: ") + e.what());
  }
}

std::vector<UploadRecord> UploadHistory::read() {
  sync::Lock lock(mutex_);
  records_ = read_file();
  return *records_;
}

std::vector<UploadRecord> UploadHistory::read_file() {
  std::error_code missing;
  if (!std::filesystem::exists(file_, missing)) return {};
  ParsedHistory parsed;
  try {
    parsed = parse_history(platform::read_small_file(file_, kMaxHistoryBytes));
  } catch (const std::exception& e) {
    parsed.damage = e.what();
  }
  if (parsed.damage && !damage_reported_) {
    log_line("⚠️ Yükleme geçmişi bozuk, okunabilen " + std::to_string(parsed.records.size()) +
             " kayıt kullanılıyor: " + *parsed.damage);
    damage_reported_ = true;
  }
  return std::move(parsed.records);
}

}  // namespace lumastra
