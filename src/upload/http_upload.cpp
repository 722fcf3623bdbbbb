#include "upload/http_upload.hpp"

#include <stdexcept>

#include "log/log.hpp"
#include "platform/module.hpp"
#include "upload/http_exchange.hpp"
#include "upload/naming.hpp"

namespace lumastra {
namespace {

std::string config_text(const Config& config, const char* key) {
  if (!config.is_object() || !config.contains(key))
    throw std::runtime_error(std::string("missing configuration key '") + key + "'");
  return config.at(key).get<std::string>();
}

const http::Functions& http_module() {
  return platform::module_table<http::Functions>(LUMASTRA_HTTP_MODULE, http::kEntryPoint);
}

}  // namespace

// The form encodes a few characters of the name; the link and the local copy are built from
// the name the host received, not from the one we hold.
UploadOutcome http_upload_file(const Config& config, const std::filesystem::path& file_path,
                               const std::string& name, const UploadOptions& options) {
  const std::string filename = form_file_name(name);
  try {
    const std::string endpoint = config_text(config, "upload_endpoint");
    const http::Exchange exchange = http_module().post_form(
        {endpoint, file_path, filename, iso_timestamp(local_now()), options.idle_timeout});
    if (!exchange.replied) {
      log_line("Network error: " + exchange.error);
      return {false, filename};
    }
    ReplyVerdict verdict = judge_reply(exchange.status, exchange.body, filename);
    if (!verdict.console_line.empty()) log_line(verdict.console_line);
    return verdict.outcome;
  } catch (const std::exception& e) {
    log_line(std::string("Upload error: ") + e.what());
    return {false, filename};
  }
}

}  // namespace lumastra
