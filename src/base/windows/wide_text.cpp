/*
 * Converts between the program's UTF-8 and Windows' UTF-16, and turns Win32 error codes into
 * one-line UTF-8 messages. Each conversion calls the converter twice: first with no buffer to
 * learn the length, then into a string of that size.
 */
#include "base/windows/wide_text.hpp"

#include <stdexcept>

namespace lumastra::platform {
namespace {

// The converters take int lengths, so longer text throws length_error instead of being cut.
int checked_length(std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long");
  return static_cast<int>(length);
}

}  // namespace

std::wstring wide(std::string_view utf8_text) {
  // Empty input returns at once, because a zero length makes the converter fail.
  if (utf8_text.empty()) return {};
  const int length = checked_length(utf8_text.size());
  const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), length, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), length, result.data(), count);
  return result;
}

std::string utf8(std::wstring_view wide_text) {
  if (wide_text.empty()) return {};
  const int length = checked_length(wide_text.size());
  const int count =
      ::WideCharToMultiByte(CP_UTF8, 0, wide_text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide_text.data(), length, result.data(), count, nullptr,
                        nullptr);
  return result;
}

std::string system_message(DWORD error, HMODULE module) {
  wchar_t* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  const DWORD length = ::FormatMessageW(flags, module, error, 0, reinterpret_cast<wchar_t*>(&text),
                                        0, nullptr);
  std::string message = length > 0 ? utf8(std::wstring_view(text, length)) : std::string();
  ::LocalFree(text);
  // Trailing line breaks, blanks and full stops are dropped so that the message can be followed by
  // more text. An empty result falls back to the code number.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

}  // namespace lumastra::platform
