#pragma once

#include <filesystem>
#include <future>
#include <string>

#include "config/config.hpp"
#include "context/upload_options.hpp"
#include "upload/http_exchange.hpp"
#include "upload/upload_reply.hpp"

namespace lumastra {

// Posts one file to the configuration's upload endpoint as a multipart form streamed from
// disk, and judges the reply. Writes at most one console line and never throws. Each calling
// thread keeps its own connection to the host between calls. `on_progress` hears, on the
// calling thread, how much of the form the host has taken.
UploadOutcome http_upload_file(const Config& config, const std::filesystem::path& file_path,
                               const std::string& filename, const UploadOptions& options = {},
                               const http::ProgressReport& on_progress = {});

// The same for a file still being written: the connection opens at once and the form goes out
// once `file_written` is ready. Its failure is rethrown here, with no console line.
UploadOutcome http_upload_file(const Config& config, const std::filesystem::path& file_path,
                               const std::string& filename, const std::shared_future<void>& file_written,
                               const UploadOptions& options = {}, const http::ProgressReport& on_progress = {});

}  // namespace lumastra
