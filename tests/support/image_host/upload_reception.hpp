#pragma once

#include "sha256.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace image_host {

// What arrived of one form upload: text fields, file parts with their size and checksum, and
// the content of the "image" part in a file of its own until it is stored or dropped.
class UploadReception {
 public:
  explicit UploadReception(std::filesystem::path incoming_file);
  ~UploadReception();
  UploadReception(const UploadReception&) = delete;
  UploadReception& operator=(const UploadReception&) = delete;

  // `raw_filename` is the file name as it stood in the part's header.
  void begin_part(const std::string& field, const std::string& raw_filename,
                  const std::string& content_type);
  // False when the image part cannot be written.
  bool add(const char* data, std::size_t size);

  bool in_image_part() const;
  bool has_image() const;
  // The image part's file name as the client meant it.
  const std::string& image_filename() const;
  // Moves the image part into `folder` under the storage name of `name`; returns that name.
  std::string store_image(const std::filesystem::path& folder, const std::string& name);

  nlohmann::ordered_json fields_json() const;
  // Every file part, and the "image" part alone (null when none came).
  nlohmann::ordered_json files_json() const;
  nlohmann::ordered_json image_json() const;
  std::uint64_t body_bytes() const { return body_bytes_; }

 private:
  struct FilePart {
    std::string field;
    std::string raw_filename;
    std::string filename;
    std::string content_type;
    std::uint64_t size = 0;
    Sha256 hash;
    std::optional<std::string> stored_as;

    nlohmann::ordered_json to_json() const;
  };

  std::filesystem::path incoming_file_;
  std::ofstream image_out_;
  std::map<std::string, std::string> fields_;
  std::deque<FilePart> files_;  // a deque keeps the part pointers valid
  std::string* current_field_ = nullptr;
  FilePart* current_file_ = nullptr;
  FilePart* image_ = nullptr;
  std::uint64_t body_bytes_ = 0;
};

}  // namespace image_host
