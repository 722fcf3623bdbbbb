#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <string>

namespace image_host {

// requests.jsonl: one JSON object a line, one line a request. Each line reaches the file with
// one write(2) before the request is answered, so a reader that got the answer sees the line.
class RequestLog {
 public:
  explicit RequestLog(const std::filesystem::path& file);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void append(const nlohmann::ordered_json& entry);

 private:
  std::mutex mutex_;
  int fd_;
};

// Text fields may hold any bytes: invalid UTF-8 is replaced in the JSON text, so an entry
// carries the exact bytes of a file name as hex beside it.
std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace image_host
