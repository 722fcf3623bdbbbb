/*
 * Turns the upload helper's messages into CBOR and back, and reads typed fields out of them.
 * Writing goes through nlohmann's to_cbor. Reading goes through a SAX handler that accepts one map
 * of plain values, and it stops on a nested array or map, a repeated key, or a value outside the
 * map. Every getter finds the field first, then checks its type (and for integers its range), and
 * throws BadFrame naming the field when either check fails.
 */
#include "upload/helper_fields.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "upload/helper_protocol.hpp"

namespace lumastra::upload_helper {
namespace {

using json = nlohmann::json;

// Reads one map of plain values; anything else stops the reading (the handler's false).
class FlatMapReader {
 public:
  // The fields gathered so far; `whole` turns true only when the map's end is read, and from_bytes
  // refuses a frame without it.
  json map = json::object();
  bool whole = false;

  // std::exchange returns false only the first time, so the outer map is accepted and any map
  // nested inside it stops the parse.
  bool start_object(std::size_t) { return !std::exchange(started_, true); }
  bool end_object() {
    whole = true;
    return true;
  }
  // A key already in the map stops the reading, so a repeated field cannot overwrite an earlier
  // one.
  bool key(json::string_t& name) {
    key_ = std::move(name);
    return !map.contains(key_);
  }
  // Arrays are refused at any depth, which keeps the parse flat and its recursion shallow.
  bool start_array(std::size_t) { return false; }
  bool end_array() { return false; }
  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
  bool string(json::string_t& value) { return put(std::move(value)); }
  // Byte strings stay as json binary values, the type byte_field checks for.
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  // A bare value at the top, before any map, or one after the map has closed, is refused here.
  bool put(json value) {
    if (!started_ || whole) return false;
    map[key_] = std::move(value);
    return true;
  }

  bool started_ = false;
  std::string key_;
};

// Being [[noreturn]] lets integer_field end with this call and no return statement.
[[noreturn]] void bad_field(const char* name) { throw BadFrame(std::string("a field of another type or out of range: ") + name); }

}  // namespace

Fields message_of(std::string_view kind) { return {{"kind", kind}}; }

std::string to_bytes(const Fields& message) {
  std::string bytes;
  json::to_cbor(message, bytes);
  return bytes;
}

Fields from_bytes(std::string_view message) {
  FlatMapReader reader;
  bool read = false;
  try {
    // The handler's false makes sax_parse return false; a malformed input may instead throw, and
    // both cases end in the BadFrame below.
    read = json::sax_parse(message.begin(), message.end(), &reader, json::input_format_t::cbor);
  } catch (const json::exception&) {
  }
  // An empty message never calls start_object, so `whole` stays false and it is refused here too.
  if (!read || !reader.whole) throw BadFrame("not a map of plain fields");
  return std::move(reader.map);
}

void require_kind(const Fields& message, std::string_view kind) {
  if (text_field(message, "kind") != kind) throw BadFrame("not a message of kind " + std::string(kind));
}

// The bytes go in as a CBOR byte string rather than a text string; byte_field reads them back the
// same way.
json bytes_value(std::string_view bytes) { return json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

const Fields& field(const Fields& message, const char* name) {
  const auto found = message.find(name);
  if (found == message.end()) throw BadFrame(std::string("a missing field: ") + name);
  return *found;
}

std::string text_field(const Fields& message, const char* name) {
  const Fields& value = field(message, name);
  if (!value.is_string()) bad_field(name);
  return value.get<std::string>();
}

std::string byte_field(const Fields& message, const char* name) {
  const Fields& value = field(message, name);
  if (!value.is_binary()) bad_field(name);
  const auto& bytes = value.get_binary();
  return {bytes.begin(), bytes.end()};
}

bool flag_field(const Fields& message, const char* name) {
  const Fields& value = field(message, name);
  if (!value.is_boolean()) bad_field(name);
  return value.get<bool>();
}

// CBOR carries non-negative integers as unsigned and negative ones as signed, so both kinds are
// checked; a float falls through to bad_field.
std::int64_t integer_field(const Fields& message, const char* name, std::int64_t low, std::int64_t high) {
  const Fields& value = field(message, name);
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // The unsigned number is compared with `high` before any cast. With high at the int64 maximum,
    // 2^63 fails this test and is never cast to a negative number.
    if (high >= 0 && number <= static_cast<std::uint64_t>(high) && static_cast<std::int64_t>(number) >= low)
      return static_cast<std::int64_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= low && number <= high) return number;
  }
  bad_field(name);
}

}  // namespace lumastra::upload_helper
