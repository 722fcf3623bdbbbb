#include "upload/helper_protocol.hpp"

#include <charconv>
#include <cstdint>

#include "base/stream_socket.hpp"

namespace lumastra::upload_helper {
namespace {

constexpr char kExchangeKind[] = "exchange";
constexpr char kRefusalKind[] = "refusal";
constexpr char kProgressKind[] = "progress";

// Fills `out` whole; false when the stream ended before its first byte.
bool read_exact(int socket, char* out, std::size_t length) {
  const std::size_t got = platform::receive_exact(socket, out, length, "cannot read from the upload helper's stream");
  if (got == length) return true;
  if (got == 0) return false;
  throw StreamEnded("the stream ended inside a frame");
}

void append_number(std::string& out, long long value) { append_field(out, std::to_string(value)); }

long long read_number(int socket) {
  const std::string text = read_field(socket);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw BadFrame("not a number: " + text);
  return value;
}

bool read_flag(int socket) {
  const std::string text = read_field(socket);
  if (text != "0" && text != "1") throw BadFrame("not a flag: " + text);
  return text == "1";
}

http::Failure read_failure(int socket) {
  const long long value = read_number(socket);
  if (value < 0 || value > static_cast<long long>(http::Failure::other))
    throw BadFrame("not a failure: " + std::to_string(value));
  return static_cast<http::Failure>(value);
}

}  // namespace

void send_all(int socket, std::string_view bytes) {
  if (!platform::send_all(socket, bytes, "cannot write to the upload helper's stream"))
    throw StreamEnded("the other end has gone");
}

char read_byte(int socket) {
  char byte = 0;
  if (!read_exact(socket, &byte, 1)) throw StreamEnded("the stream ended");
  return byte;
}

void append_field(std::string& out, std::string_view field) {
  const auto length = static_cast<std::uint32_t>(field.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((length >> shift) & 0xff));
  out.append(field);
}

std::string read_field(int socket) {
  unsigned char header[4];
  if (!read_exact(socket, reinterpret_cast<char*>(header), sizeof header)) throw StreamEnded("the stream ended");
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | header[i];
  if (length > kMaxFieldBytes) throw BadFrame("a field of " + std::to_string(length) + " bytes");
  std::string field(length, '\0');
  if (length > 0 && !read_exact(socket, field.data(), length)) throw StreamEnded("the stream ended inside a frame");
  return field;
}

std::string encode_request(const http::FormPost& post, const std::optional<std::string>& ca_file) {
  std::string out;
  append_field(out, post.endpoint);
  append_field(out, post.file.native());
  append_field(out, post.filename);
  append_field(out, post.timestamp);
  append_number(out, post.idle_timeout.count());
  append_number(out, post.total_timeout.count());
  append_field(out, post.file_written.valid() ? "1" : "0");
  append_field(out, ca_file ? "1" : "0");
  append_field(out, ca_file.value_or(""));
  return out;
}

Request read_request(int socket) {
  Request request;
  request.post.endpoint = read_field(socket);
  request.post.file = read_field(socket);
  request.post.filename = read_field(socket);
  request.post.timestamp = read_field(socket);
  request.post.idle_timeout = std::chrono::milliseconds(read_number(socket));
  request.post.total_timeout = std::chrono::milliseconds(read_number(socket));
  request.file_being_written = read_flag(socket);
  const bool has_ca_file = read_flag(socket);
  std::string ca_file = read_field(socket);
  if (has_ca_file) request.ca_file = std::move(ca_file);
  return request;
}

std::string encode_reply(const http::Exchange& exchange) {
  std::string out;
  append_field(out, kExchangeKind);
  append_field(out, exchange.replied ? "1" : "0");
  append_number(out, exchange.status);
  append_field(out, exchange.body);
  append_field(out, exchange.error);
  append_number(out, static_cast<long long>(exchange.failure));
  return out;
}

std::string encode_refusal(std::string_view reason) {
  std::string out;
  append_field(out, kRefusalKind);
  append_field(out, reason);
  return out;
}

std::string encode_progress(std::uint64_t sent, std::uint64_t total) {
  std::string out;
  append_field(out, kProgressKind);
  append_number(out, static_cast<long long>(sent));
  append_number(out, static_cast<long long>(total));
  return out;
}

http::Exchange read_reply(int socket, const http::ProgressReport& on_progress) {
  std::string kind = read_field(socket);
  for (; kind == kProgressKind; kind = read_field(socket)) {
    const long long sent = read_number(socket);
    const long long total = read_number(socket);
    if (sent < 0 || total < 0) throw BadFrame("a negative progress");
    if (on_progress) on_progress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
  }
  if (kind == kRefusalKind) throw ExchangeRefused(read_field(socket));
  if (kind != kExchangeKind) throw BadFrame("no reply: " + kind);
  http::Exchange exchange;
  exchange.replied = read_flag(socket);
  exchange.status = static_cast<long>(read_number(socket));
  exchange.body = read_field(socket);
  exchange.error = read_field(socket);
  exchange.failure = read_failure(socket);
  return exchange;
}

}  // namespace lumastra::upload_helper
