/*
 * Collects one multipart upload as it streams in. begin_part opens each part as either a text
 * field or a file part, and add appends its bytes to that part. Every file part keeps a running
 * size and SHA-256. The first part named "image" is also written to the incoming file, and
 * store_image renames that file into the upload folder. The destructor removes the incoming file,
 * so an image that was never stored is dropped. The JSON getters describe fields, file parts and
 * the image part for the request log.
 */
#include "upload_reception.hpp"

#include "form_filename.hpp"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace image_host {

UploadReception::UploadReception(std::filesystem::path incoming_file)
    : incoming_file_(std::move(incoming_file)) {}

// After a successful store the file is already gone, so removal fails harmlessly; the error code
// swallows that.
UploadReception::~UploadReception() {
  image_out_.close();
  std::error_code ignored;
  std::filesystem::remove(incoming_file_, ignored);
}

void UploadReception::begin_part(const std::string& field, const std::string& raw_filename,
                                 const std::string& content_type) {
  current_field_ = nullptr;
  current_file_ = nullptr;
  // A part named "image" counts as a file even when it has no file name or type.
  const bool is_file = !raw_filename.empty() || !content_type.empty() || field == "image";
  if (!is_file) {
    // A repeated field name starts empty again, so the last value wins.
    current_field_ = &(fields_[field] = std::string());
    return;
  }
  FilePart& part = files_.emplace_back();
  part.field = field;
  part.raw_filename = raw_filename;
  part.filename = decode_form_filename(raw_filename);
  part.content_type = content_type;
  current_file_ = &part;
  // Only the first "image" part is written out; later ones are only counted and hashed.
  if (field == "image" && image_ == nullptr) {
    image_ = &part;
    image_out_.open(incoming_file_, std::ios::binary | std::ios::trunc);
  }
}

bool UploadReception::add(const char* data, std::size_t size) {
  // Counts every byte fed, including bytes that arrive before any part begins.
  body_bytes_ += size;
  if (current_field_ != nullptr) current_field_->append(data, size);
  if (current_file_ == nullptr) return true;
  current_file_->size += size;
  current_file_->hash.update(data, size);
  if (current_file_ != image_) return true;
  image_out_.write(data, static_cast<std::streamsize>(size));
  return image_out_.good();
}

bool UploadReception::in_image_part() const { return image_ != nullptr && current_file_ == image_; }

bool UploadReception::has_image() const { return image_ != nullptr; }

const std::string& UploadReception::image_filename() const { return image_->filename; }

std::string UploadReception::store_image(const std::filesystem::path& folder,
                                         const std::string& name) {
  image_out_.close();
  // Checked after close so that a failed final flush also counts as a write failure.
  if (image_out_.fail()) throw std::runtime_error("cannot write the received image");
  const std::string stored = storage_name(name);
  std::filesystem::rename(incoming_file_, folder / stored);
  image_->stored_as = stored;
  return stored;
}

nlohmann::ordered_json UploadReception::fields_json() const {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& [name, value] : fields_) fields[name] = value;
  return fields;
}

nlohmann::ordered_json UploadReception::FilePart::to_json() const {
  return {{"field", field},
          {"filename", filename},
          {"filename_hex", to_hex(filename)},
          {"filename_raw", raw_filename},
          {"content_type", content_type},
          {"size", size},
          {"sha256", hash.hex()},
          {"stored_as", stored_as ? nlohmann::ordered_json(*stored_as) : nlohmann::ordered_json()}};
}

nlohmann::ordered_json UploadReception::files_json() const {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const FilePart& part : files_) files.push_back(part.to_json());
  return files;
}

nlohmann::ordered_json UploadReception::image_json() const {
  return image_ != nullptr ? image_->to_json() : nlohmann::ordered_json();
}

}  // namespace image_host
