#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The named fields of the upload helper's messages (upload/helper_protocol.hpp): each message
// is one flat CBOR map. Every read throws BadFrame, naming the field, when the field is missing
// or of another type.
namespace lumastra::upload_helper {

using Fields = nlohmann::json;

// A map of `kind` to fill with fields.
Fields message_of(std::string_view kind);
std::string to_bytes(const Fields& message);

// The map in `message`. Nothing nested is taken: nlohmann's reader recurses into nested arrays
// and maps, and a frame of a million nested ones would overflow the stack.
Fields from_bytes(std::string_view message);
// Throws BadFrame unless `message` is of `kind`.
void require_kind(const Fields& message, std::string_view kind);

// A field of any bytes (a CBOR byte string), as a path or a reply body may be.
nlohmann::json bytes_value(std::string_view bytes);

const Fields& field(const Fields& message, const char* name);
std::string text_field(const Fields& message, const char* name);
std::string byte_field(const Fields& message, const char* name);
bool flag_field(const Fields& message, const char* name);
// An integer within [low, high].
std::int64_t integer_field(const Fields& message, const char* name, std::int64_t low, std::int64_t high);

}  // namespace lumastra::upload_helper
