/*
 * Posts one file through exchange_with_host and turns what comes back into an UploadOutcome,
 * writing at most one console line on each path. Both public overloads go through upload; the
 * plain one passes an empty file_written future. A missing endpoint or a post that throws becomes
 * an outcome with its cause, and no reply becomes a cause from the exchange's failure. A reply
 * goes to judge_reply, and a failure while judging it becomes kReplyNotUnderstood.
 */
#include "upload/http_upload.hpp"

#include <stdexcept>

#include "log/log.hpp"
#include "upload/failure_causes.hpp"
#include "upload/host_exchange.hpp"
#include "upload/naming.hpp"

namespace lumastra {
namespace {

// A configuration without the key; the exchange was never tried.
class MissingKey : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MissingKey when the configuration is not an object or lacks the key, so that upload can
// tell a missing endpoint from a post that failed.
std::string config_text(const Config& config, const char* key) {
  if (!config.is_object() || !config.contains(key))
    throw MissingKey(std::string("missing configuration key '") + key + "'");
  return config.at(key).get<std::string>();
}

UploadOutcome upload_error(const std::string& filename, const std::string& what, const char* why) {
  log_line("Upload error: " + what);
  return {false, filename, why};
}

// The form encodes a few characters of the name; the link and the local copy are built from
// the name as the form carries it, not from the one we hold.
UploadOutcome upload(const Config& config, const std::filesystem::path& file_path, const std::string& name,
                     const std::shared_future<void>& file_written, const UploadOptions& options,
                     const http::ProgressReport& on_progress) {
  const std::string filename = form_file_name(name);
  http::Exchange exchange;
  try {
    const std::string endpoint = config_text(config, "upload_endpoint");
    exchange = http::exchange_with_host({endpoint, file_path, filename, iso_timestamp(local_now()),
                                         options.idle_timeout, file_written, options.total_timeout, on_progress});
  } catch (const std::exception& e) {
    // The writer's own failure goes to the caller ahead of any outcome: get rethrows it, or
    // otherwise waits until the writing is done, even when the exchange never began.
    if (file_written.valid()) file_written.get();
    // Any throw other than MissingKey came from the exchange, which throws before sending when the
    // file cannot be read or no session starts.
    const bool no_endpoint = dynamic_cast<const MissingKey*>(&e) != nullptr;
    return upload_error(filename, e.what(), no_endpoint ? cause::kNoEndpoint : cause::kFileUnread);
  }
  // A failed write is rethrown here even when the exchange returned, so the caller hears it and
  // not a network error.
  if (file_written.valid()) file_written.get();
  try {
    if (!exchange.replied) {
      log_line("Network error: " + exchange.error);
      return {false, filename, cause::of_exchange(exchange.failure)};
    }
    // judge_reply gets the name as the form carried it, so the link it builds matches the host's
    // copy.
    ReplyVerdict verdict = judge_reply(exchange.status, exchange.body, filename);
    if (!verdict.console_line.empty()) log_line(verdict.console_line);
    return verdict.outcome;
  } catch (const std::exception& e) {
    return upload_error(filename, e.what(), cause::kReplyNotUnderstood);
  }
}

}  // namespace

UploadOutcome http_upload_file(const Config& config, const std::filesystem::path& file_path,
                               const std::string& filename, const UploadOptions& options,
                               const http::ProgressReport& on_progress) {
  // An empty future makes the exchange post the file as it already stands.
  return upload(config, file_path, filename, {}, options, on_progress);
}

UploadOutcome http_upload_file(const Config& config, const std::filesystem::path& file_path,
                               const std::string& filename, const std::shared_future<void>& file_written,
                               const UploadOptions& options, const http::ProgressReport& on_progress) {
  return upload(config, file_path, filename, file_written, options, on_progress);
}

}  // namespace lumastra
