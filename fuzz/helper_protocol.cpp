// One message between the program and its upload helper, without its length prefix, read as
// each of the messages either side expects. Anything that is not one of them is a BadFrame;
// any other exception escapes and ends the run. What is read is written back as it was read.
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <variant>

#include "upload/helper_protocol.hpp"

namespace upload_helper = lumastra::upload_helper;
namespace http = lumastra::http;

namespace {

// Drops the first four bytes of an encoded frame, its length prefix, so the decoder sees the
// message alone, just as the fuzzer's input reaches it.
std::string_view message_in(const std::string& frame) { return std::string_view(frame).substr(4); }

// Compares each decoded field of the request one by one; post.file_written is left out, and its
// presence is checked through file_being_written instead.
bool same_request(const upload_helper::Request& a, const upload_helper::Request& b) {
  return a.post.endpoint == b.post.endpoint && a.post.file == b.post.file && a.post.filename == b.post.filename &&
         a.post.timestamp == b.post.timestamp && a.post.idle_timeout == b.post.idle_timeout &&
         a.post.total_timeout == b.post.total_timeout && a.file_being_written == b.file_being_written &&
         a.ca_file == b.ca_file;
}

void request_round_trip(std::string_view input) {
  const upload_helper::Request request = upload_helper::decode_request(input);
  // The encoder reads the file's readiness from the form, as the program holds it.
  http::FormPost post = request.post;
  // When the decoded request carried the flag, an empty deferred future is set, so the encoder has
  // a readiness to write and the second decoding can match the first.
  if (request.file_being_written) post.file_written = std::shared_future<void>(std::async(std::launch::deferred, [] {}));
  if (!same_request(request, upload_helper::decode_request(message_in(upload_helper::encode_request(post, request.ca_file)))))
    std::abort();
}

// Picks the encoder for whichever alternative the variant holds; anything that is neither Progress
// nor Refusal is taken as an http::Exchange.
std::string encode(const upload_helper::HelperWord& word) {
  if (const auto* progress = std::get_if<upload_helper::Progress>(&word))
    return upload_helper::encode_progress(progress->sent, progress->total);
  if (const auto* refusal = std::get_if<upload_helper::Refusal>(&word)) return upload_helper::encode_refusal(refusal->reason);
  return upload_helper::encode_reply(std::get<http::Exchange>(word));
}

// The index check comes first, so the std::get calls on b below read the same alternative that a
// holds.
bool same_word(const upload_helper::HelperWord& a, const upload_helper::HelperWord& b) {
  if (a.index() != b.index()) return false;
  if (const auto* progress = std::get_if<upload_helper::Progress>(&a)) {
    const auto& other = std::get<upload_helper::Progress>(b);
    return progress->sent == other.sent && progress->total == other.total;
  }
  if (const auto* refusal = std::get_if<upload_helper::Refusal>(&a))
    return refusal->reason == std::get<upload_helper::Refusal>(b).reason;
  const auto& exchange = std::get<http::Exchange>(a);
  const auto& other = std::get<http::Exchange>(b);
  return exchange.replied == other.replied && exchange.status == other.status && exchange.body == other.body &&
         exchange.error == other.error && exchange.failure == other.failure;
}

void helper_word_round_trip(std::string_view input) {
  const upload_helper::HelperWord word = upload_helper::decode_helper_word(input);
  if (!same_word(word, upload_helper::decode_helper_word(message_in(encode(word))))) std::abort();
}

// A file word decodes to a bool alone, so the round trip only has to give back the same bool.
void file_word_round_trip(std::string_view input) {
  const bool written = upload_helper::decode_file_word(input);
  if (upload_helper::decode_file_word(message_in(upload_helper::encode_file_word(written))) != written) std::abort();
}

// Each reader may reject the input on its own: catching BadFrame here keeps one reader's refusal
// from stopping the readers after it.
template <typename Read>
void read_as(std::string_view input, Read read) {
  try {
    read(input);
  } catch (const upload_helper::BadFrame&) {
  }
}

}  // namespace

// Each input is tried as a request, as a helper word and as a file word in turn; each reader
// decodes it, encodes the result again and decodes that.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  read_as(input, request_round_trip);
  read_as(input, helper_word_round_trip);
  read_as(input, file_word_round_trip);
  return 0;
}
