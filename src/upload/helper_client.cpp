#include "upload/helper_client.hpp"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>

#include "base/module.hpp"
#include "upload/helper_protocol.hpp"

namespace lumastra::upload_helper {
namespace {

constexpr char kHelperEnded[] = "the upload helper ended";

const std::filesystem::path& helper_path() {
  static const std::filesystem::path path = platform::built_file(LUMASTRA_UPLOAD_HELPER);
  return path;
}

std::optional<std::string> ca_file() {
  const char* value = std::getenv("SSL_CERT_FILE");
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The program's word on a file still being written, once it is ready.
std::string written_frame(const std::shared_future<void>& file_written) {
  try {
    file_written.get();
  } catch (...) {
    return encode_file_word(false);
  }
  return encode_file_word(true);
}

}  // namespace

HelperClient::~HelperClient() { stop(); }

void HelperClient::start() { helper_.emplace(helper_path()); }

// The helper ends once it reads the end of its stream.
void HelperClient::stop() { helper_.reset(); }

bool HelperClient::hand_over(const std::string& request) {
  try {
    send_all(helper_->socket(), request);
    if (read_byte(helper_->socket()) == kTaken) return true;
  } catch (const StreamEnded&) {
  } catch (...) {
    stop();
    throw;
  }
  stop();
  return false;
}

http::Exchange HelperClient::post_form(const http::FormPost& post) {
  const std::string request = encode_request(post, ca_file());
  if (helper_ && hand_over(request)) return finish(post);
  // None yet, or the one we had ended (idle) just as the request went out and never saw it. A
  // new one that ends before taking the request has failed to start.
  start();
  if (!hand_over(request)) throw std::runtime_error(kHelperEnded);
  return finish(post);
}

// Past the helper's word, its end is the exchange's failure; the next call starts another.
http::Exchange HelperClient::finish(const http::FormPost& post) {
  try {
    if (post.file_written.valid()) send_all(helper_->socket(), written_frame(post.file_written));
    return read_reply(helper_->socket(), post.on_progress);
  } catch (const ExchangeRefused&) {
    throw;
  } catch (const std::exception&) {
    stop();
    http::Exchange failed;
    failed.error = kHelperEnded;
    failed.failure = http::Failure::cut_off;
    return failed;
  }
}

}  // namespace lumastra::upload_helper
