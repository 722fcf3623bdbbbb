#include "platform/autostart/windows/batch_text.hpp"

#include <optional>
#include <stdexcept>

#include "base/utf8_path.hpp"
#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

// `text` in `code_page`, or nothing when a character of it has no place there. A best-fit
// stand-in (an "S" for "Ş") would name another folder.
std::optional<std::string> in_code_page(const std::wstring& text, UINT code_page) {
  // UTF-8 (the system-wide "Unicode UTF-8" option) has room for everything and takes no flags.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  BOOL* const lost_flag = utf8 ? nullptr : &lost;
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, lost_flag);
  if (size <= 0 || lost) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(code_page, flags, text.data(), length, bytes.data(), size, nullptr, lost_flag);
  return bytes;
}

std::wstring short_form(const std::filesystem::path& path) {
  const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) throw std::runtime_error("no short form of " + utf8_of(path) + ": " + system_message(::GetLastError()));
  std::wstring text(size, L'\0');
  text.resize(::GetShortPathNameW(path.c_str(), text.data(), size));
  return text;
}

}  // namespace

std::string batch_path_text(const std::filesystem::path& path, UINT code_page) {
  if (auto text = in_code_page(path.native(), code_page)) return *text;
  if (auto text = in_code_page(short_form(path), code_page)) return *text;
  throw std::runtime_error("cmd.exe cannot read the path " + utf8_of(path) + " in code page " + std::to_string(code_page));
}

}  // namespace lumastra::platform
