#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "upload/http_exchange.hpp"

// What the program and its upload helper say to each other over a stream socket. Every field
// is a 4-byte little-endian length and that many bytes, so a reply body may hold any bytes.
//
//   program -> helper   a request; for a file still being written, later kWritten or kFailed
//   helper -> program   kTaken, one bare byte, as it takes the request; then progress frames
//                       while the form goes out, then the reply
namespace lumastra::upload_helper {

// No field is longer than the longest reply body; a longer length is a broken stream.
inline constexpr std::size_t kMaxFieldBytes = http::kMaxReplyBytes;
inline constexpr char kTaken = '+';
inline constexpr char kWritten[] = "written";
inline constexpr char kFailed[] = "failed";

// The other end has gone: the stream ended, before a field or inside one.
class StreamEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes read are no message of ours; the stream is out of step from here on.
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
void append_field(std::string& out, std::string_view field);
std::string read_field(int socket);

// The form to post, without the file's readiness, which follows as its own frame.
struct Request {
  http::FormPost post;
  bool file_being_written = false;
  std::optional<std::string> ca_file;  // SSL_CERT_FILE as the program sees it
};

std::string encode_request(const http::FormPost& post, const std::optional<std::string>& ca_file);
Request read_request(int socket);

std::string encode_reply(const http::Exchange& exchange);
std::string encode_refusal(std::string_view reason);
// How much of the form the host has taken, of how much.
std::string encode_progress(std::uint64_t sent, std::uint64_t total);
// The helper's exchange; throws ExchangeRefused with the helper's reason. The progress frames
// before it go to `on_progress`, when given.
http::Exchange read_reply(int socket, const http::ProgressReport& on_progress = {});

}  // namespace lumastra::upload_helper
