#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "history/upload_record.hpp"
#include "sync/mutex.hpp"

namespace lumastra {

inline constexpr std::string_view history_file_name = "upload_history.json";
inline constexpr std::size_t kHistoryLimit = 500;

// The uploads of every flow, kept in a file of the working folder beside the settings. A
// damaged or foreign file gives up what parses and is said so once on the console; the next
// record replaces it with a good one. Any thread.
class UploadHistory {
 public:
  explicit UploadHistory(std::filesystem::path file = history_file_name) : file_(std::move(file)) {}

  // Appends the record stamped with the local time, keeping the last kHistoryLimit, and
  // replaces the file whole, as the settings are. A failure is logged, never thrown: the
  // upload it follows has succeeded, and its record goes with the next one that is written.
  void record(UploadRecord record) EXCLUDES(mutex_);
  // The records as the file holds them now, oldest first.
  std::vector<UploadRecord> read() EXCLUDES(mutex_);

 private:
  std::vector<UploadRecord> read_file() REQUIRES(mutex_);

  const std::filesystem::path file_;
  sync::Mutex mutex_;
  // What the file holds, once read: a bulk run records without parsing the file for each file.
  std::optional<std::vector<UploadRecord>> records_ GUARDED_BY(mutex_);
  bool damage_reported_ GUARDED_BY(mutex_) = false;
};

}  // namespace lumastra
