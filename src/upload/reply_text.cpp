/*
 * Turns the host's reply bytes into text the user can read. Bytes that already form well-formed
 * UTF-8 pass through unchanged; any other input has each byte read as Windows-1254 and written out
 * again as UTF-8. is_utf8 walks the input one sequence at a time with sequence_length, and
 * readable_text uses its answer to pick between the two paths.
 */
#include "upload/reply_text.hpp"

#include <array>
#include <cstdint>

namespace lumastra {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1254 from 0x80 to 0x9F; the bytes it leaves undefined read as the replacement mark.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, kReplacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030,       0x0160, 0x2039, 0x0152, kReplacement, kReplacement, kReplacement,
    kReplacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122,       0x0161, 0x203A, 0x0153, kReplacement, kReplacement, 0x0178};

// Above 0x9F it is Latin-1 but for six Turkish letters.
char32_t windows_1254(unsigned char byte) {
  // ASCII bytes are the same code point in both encodings.
  if (byte < 0x80) return byte;
  if (byte < 0xA0) return kHighControls[byte - 0x80];
  switch (byte) {
    case 0xD0: return 0x011E;  // Ğ
    case 0xDD: return 0x0130;  // İ
    case 0xDE: return 0x015E;  // Ş
    case 0xF0: return 0x011F;  // ğ
    case 0xFD: return 0x0131;  // ı
    case 0xFE: return 0x015F;  // ş
    default: return byte;
  }
}

// Three bytes at most are enough here, because windows_1254 yields nothing above U+FFFF.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The length of the well-formed sequence that starts at `at`, or 0 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF).
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  // Each bound below comes from RFC 3629.
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be at least A0, which rules out overlong three-byte forms;
    // after ED it must be at most 9F, which rules out surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 the second byte must be at least 90, which rules out overlong four-byte forms;
    // after F4 it must be at most 8F, which keeps the value at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes (80 to BF) as a lead, the overlong leads C0 and C1, and anything from F5
    // up are rejected.
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut short at the end of the input
  // yields 0 instead of reading past it.
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

// Empty input counts as UTF-8.
bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string readable_text(std::string_view bytes) {
  // The choice covers the whole input: one malformed sequence anywhere sends every byte through
  // windows_1254, including bytes that formed valid sequences. For example, a lone byte E9 becomes
  // é, written as C3 A9.
  if (is_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) append_utf8(text, windows_1254(static_cast<unsigned char>(byte)));
  return text;
}

}  // namespace lumastra
