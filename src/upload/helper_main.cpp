// lumastra-upload: the program's exchanges with the host, in a process of their own, so that
// libcurl, its TLS libraries and their heap leave with it instead of staying in the program.
// It serves one calling thread of the program over the stream socket on its standard input,
// one request at a time, on one curl connection kept between them. It ends when the stream
// closes, and by itself after a while without a request, its connection with it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/child_process.hpp"
#include "base/stream_socket.hpp"
#include "upload/helper_protocol.hpp"
#include "upload/http_exchange.hpp"

namespace http = lumastra::http;
namespace upload_helper = lumastra::upload_helper;

namespace {

using namespace std::chrono_literals;

const int kStream = lumastra::platform::parent_socket();
constexpr auto kIdleLimit = 10s;

// The exchange reads SSL_CERT_FILE as it starts, so it sees the program's at the time of the
// request, not at the helper's start.
void take_ca_file(const std::optional<std::string>& ca_file) {
  if (ca_file)
    ::setenv("SSL_CERT_FILE", ca_file->c_str(), 1);
  else
    ::unsetenv("SSL_CERT_FILE");
}

// The program's word on the file, read when the exchange asks for the file, or after it when
// it never did: either way the frame is read, so the stream stays in step.
std::shared_future<void> file_written_frame() {
  return std::async(std::launch::deferred, [] {
           if (!upload_helper::read_file_word(kStream)) throw std::runtime_error("the file was not written");
         })
      .share();
}

std::string serve(upload_helper::Request& request) {
  http::FormPost& post = request.post;
  if (request.file_being_written) post.file_written = file_written_frame();
  take_ca_file(request.ca_file);
  post.on_progress = [](std::uint64_t sent, std::uint64_t total) {
    upload_helper::send_all(kStream, upload_helper::encode_progress(sent, total));
  };
  std::string reply;
  try {
    reply = upload_helper::encode_reply(lumastra_http_functions()->post_form(post));
  } catch (const std::exception& e) {
    reply = upload_helper::encode_refusal(e.what());
  }
  if (post.file_written.valid()) {
    try {
      post.file_written.get();
    } catch (const upload_helper::StreamEnded&) {
      throw;
    } catch (const std::exception&) {
      // The file's failure is the program's own, which it rethrows itself.
    }
  }
  return reply;
}

}  // namespace

int main() {
  // An exchange in progress when the calling thread or the program ends goes with it: without
  // this, the helper would find out only when it next writes, after its upload went through.
  lumastra::platform::end_with_parent();
  try {
    while (lumastra::platform::wait_readable(kStream, kIdleLimit)) {
      upload_helper::Request request = upload_helper::read_request(kStream);
      upload_helper::send_all(kStream, std::string(1, upload_helper::kTaken));
      upload_helper::send_all(kStream, serve(request));
    }
  } catch (const upload_helper::StreamEnded&) {
    // The calling thread or the program has ended.
  } catch (const std::exception& e) {
    // A broken stream; the program starts another helper when it next uploads.
    std::fprintf(stderr, "lumastra-upload: %s\n", e.what());
    return 1;
  }
  return 0;
}
