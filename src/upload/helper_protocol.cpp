/*
 * Frames the messages between the program and the upload helper: a four-byte little-endian length,
 * then a CBOR map whose "kind" names it. The program writes a request and, when the file was still
 * being written, a later file word. The helper writes any number of progress frames and then one
 * exchange or refusal. A stream that ends throws StreamEnded, while an oversized or malformed
 * frame throws BadFrame.
 */
#include "upload/helper_protocol.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "base/stream_socket.hpp"
#include "upload/helper_fields.hpp"

namespace lumastra::upload_helper {
namespace {

constexpr char kRequestKind[] = "request";
constexpr char kFileKind[] = "file";
constexpr char kExchangeKind[] = "exchange";
constexpr char kRefusalKind[] = "refusal";
constexpr char kProgressKind[] = "progress";

constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();

// Fills `out` whole; false when the stream ended before its first byte.
bool read_exact(int socket, char* out, std::size_t length) {
  // A result of 0 means the stream ended cleanly between reads; a result between 0 and the length
  // means the other side went away mid-frame.
  const std::size_t got = platform::receive_exact(socket, out, length, "cannot read from the upload helper's stream");
  if (got == length) return true;
  if (got == 0) return false;
  throw StreamEnded("the stream ended inside a frame");
}

std::string framed(const Fields& message) {
  const std::string bytes = to_bytes(message);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  std::string out;
  // The length goes low byte first: a 300-byte map gets the header 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((length >> shift) & 0xff));
  return out + bytes;
}

// Counts of bytes are read as non-negative integers.
std::uint64_t count_field(const Fields& message, const char* name) {
  return static_cast<std::uint64_t>(integer_field(message, name, 0, kHighest));
}

http::Exchange exchange_of(const Fields& message) {
  http::Exchange exchange;
  exchange.replied = flag_field(message, "replied");
  exchange.status = static_cast<long>(
      integer_field(message, "status", std::numeric_limits<long>::min(), std::numeric_limits<long>::max()));
  exchange.body = byte_field(message, "body");
  exchange.error = text_field(message, "error");
  // The number is checked against the range 0 to Failure::other's value before it is cast to the
  // enum.
  exchange.failure =
      static_cast<http::Failure>(integer_field(message, "failure", 0, static_cast<std::int64_t>(http::Failure::other)));
  return exchange;
}

}  // namespace

void send_all(int socket, std::string_view bytes) {
  // A false from the platform's send means the other end has gone, which callers treat as the
  // stream's end.
  if (!platform::send_all(socket, bytes, "cannot write to the upload helper's stream"))
    throw StreamEnded("the other end has gone");
}

char read_byte(int socket) {
  char byte = 0;
  if (!read_exact(socket, &byte, 1)) throw StreamEnded("the stream ended");
  return byte;
}

std::string read_frame(int socket) {
  unsigned char header[4];
  if (!read_exact(socket, reinterpret_cast<char*>(header), sizeof header)) throw StreamEnded("the stream ended");
  std::uint32_t length = 0;
  // This rebuilds the length from the last byte to the first: a header of 2C 01 00 00 gives 300.
  for (int i = 3; i >= 0; --i) length = (length << 8) | header[i];
  // The check comes before the string is allocated, so a header cannot force an allocation larger
  // than kMaxFrameBytes.
  if (length > kMaxFrameBytes) throw BadFrame("a frame of " + std::to_string(length) + " bytes");
  std::string message(length, '\0');
  // A zero-length frame skips the read; from_bytes then refuses it as not being a map.
  if (length > 0 && !read_exact(socket, message.data(), length)) throw StreamEnded("the stream ended inside a frame");
  return message;
}

std::string encode_request(const http::FormPost& post, const std::optional<std::string>& ca_file) {
  Fields message = message_of(kRequestKind);
  message["endpoint"] = post.endpoint;
  // The path goes as raw bytes, so decode_request reads it with byte_field, not text_field.
  message["file"] = bytes_value(post.file.native());
  message["filename"] = post.filename;
  message["timestamp"] = post.timestamp;
  message["idle_timeout_ms"] = post.idle_timeout.count();
  message["total_timeout_ms"] = post.total_timeout.count();
  // The field tells the helper whether a file-word frame follows the request.
  message["file_being_written"] = post.file_written.valid();
  // The field is left out when the variable is unset; decode_request then leaves ca_file empty,
  // and the helper unsets the variable.
  if (ca_file) message["ca_file"] = *ca_file;
  return framed(message);
}

Request decode_request(std::string_view bytes) {
  const Fields message = from_bytes(bytes);
  require_kind(message, kRequestKind);
  Request request;
  request.post.endpoint = text_field(message, "endpoint");
  request.post.file = byte_field(message, "file");
  request.post.filename = text_field(message, "filename");
  request.post.timestamp = text_field(message, "timestamp");
  request.post.idle_timeout = std::chrono::milliseconds(integer_field(message, "idle_timeout_ms", kLowest, kHighest));
  request.post.total_timeout = std::chrono::milliseconds(integer_field(message, "total_timeout_ms", kLowest, kHighest));
  request.file_being_written = flag_field(message, "file_being_written");
  if (message.contains("ca_file")) request.ca_file = text_field(message, "ca_file");
  return request;
}

Request read_request(int socket) { return decode_request(read_frame(socket)); }

std::string encode_file_word(bool written) {
  Fields message = message_of(kFileKind);
  message["written"] = written;
  return framed(message);
}

bool decode_file_word(std::string_view bytes) {
  const Fields message = from_bytes(bytes);
  require_kind(message, kFileKind);
  return flag_field(message, "written");
}

bool read_file_word(int socket) { return decode_file_word(read_frame(socket)); }

std::string encode_reply(const http::Exchange& exchange) {
  Fields message = message_of(kExchangeKind);
  message["replied"] = exchange.replied;
  message["status"] = exchange.status;
  message["body"] = bytes_value(exchange.body);
  message["error"] = exchange.error;
  message["failure"] = static_cast<std::int64_t>(exchange.failure);
  return framed(message);
}

std::string encode_refusal(std::string_view reason) {
  Fields message = message_of(kRefusalKind);
  message["reason"] = reason;
  return framed(message);
}

std::string encode_progress(std::uint64_t sent, std::uint64_t total) {
  Fields message = message_of(kProgressKind);
  message["sent"] = sent;
  message["total"] = total;
  return framed(message);
}

// Only progress, refusal and exchange frames come from the helper; a request or file frame
// arriving here is a BadFrame.
HelperWord decode_helper_word(std::string_view bytes) {
  const Fields message = from_bytes(bytes);
  const std::string kind = text_field(message, "kind");
  if (kind == kProgressKind) return Progress{count_field(message, "sent"), count_field(message, "total")};
  if (kind == kRefusalKind) return Refusal{text_field(message, "reason")};
  if (kind == kExchangeKind) return exchange_of(message);
  throw BadFrame("no reply: " + kind);
}

// Each progress frame is passed to on_progress, or dropped when on_progress is empty, until an
// exchange is returned or a refusal is thrown as ExchangeRefused.
http::Exchange read_reply(int socket, const http::ProgressReport& on_progress) {
  for (;;) {
    HelperWord word = decode_helper_word(read_frame(socket));
    if (auto* exchange = std::get_if<http::Exchange>(&word)) return std::move(*exchange);
    if (auto* refusal = std::get_if<Refusal>(&word)) throw ExchangeRefused(refusal->reason);
    const auto& progress = std::get<Progress>(word);
    if (on_progress) on_progress(progress.sent, progress.total);
  }
}

}  // namespace lumastra::upload_helper
