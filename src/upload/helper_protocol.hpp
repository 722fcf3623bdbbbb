#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "upload/http_exchange.hpp"

// What the program and its upload helper say to each other over a stream socket. Each message
// is a frame: a 4-byte little-endian length and that many bytes of a CBOR map, whose "kind"
// names the message and whose other entries are its named fields.
//
//   program -> helper   a request; for a file still being written, later the file's word
//   helper -> program   kTaken, one bare byte, as it takes the request; then progress frames
//                       while the form goes out, then the reply (an exchange or a refusal)
namespace lumastra::upload_helper {

// A reply's body is at most kMaxReplyBytes; the room above it is for the other fields. A
// longer length is a broken stream.
inline constexpr std::size_t kMaxFrameBytes = http::kMaxReplyBytes + 64 * 1024;
inline constexpr char kTaken = '+';

// The other end has gone: the stream ended, before a frame or inside one.
class StreamEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes read are no message of ours (bad CBOR, another kind, a field missing or of the
// wrong type); the stream is out of step from here on.
class BadFrame : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The helper could not make the exchange: what post_form threw, before anything was sent.
class ExchangeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes all of `bytes`, with no SIGPIPE when the other end has gone (StreamEnded).
void send_all(int socket, std::string_view bytes);
char read_byte(int socket);
// One frame's message, its length prefix taken off.
std::string read_frame(int socket);

// The form to post, without the file's readiness, which follows as its own frame.
struct Request {
  http::FormPost post;
  bool file_being_written = false;
  std::optional<std::string> ca_file;  // SSL_CERT_FILE as the program sees it
};

std::string encode_request(const http::FormPost& post, const std::optional<std::string>& ca_file);
Request decode_request(std::string_view message);
Request read_request(int socket);

// The program's word on a file still being written: whether it was written whole.
std::string encode_file_word(bool written);
bool decode_file_word(std::string_view message);
bool read_file_word(int socket);

// How much of the form the host has taken, of how much.
struct Progress {
  std::uint64_t sent = 0;
  std::uint64_t total = 0;
};
// What post_form threw in the helper.
struct Refusal {
  std::string reason;
};
using HelperWord = std::variant<Progress, Refusal, http::Exchange>;

std::string encode_reply(const http::Exchange& exchange);
std::string encode_refusal(std::string_view reason);
std::string encode_progress(std::uint64_t sent, std::uint64_t total);
HelperWord decode_helper_word(std::string_view message);
// The helper's exchange; throws ExchangeRefused with the helper's reason. The progress frames
// before it go to `on_progress`, when given.
http::Exchange read_reply(int socket, const http::ProgressReport& on_progress = {});

}  // namespace lumastra::upload_helper
