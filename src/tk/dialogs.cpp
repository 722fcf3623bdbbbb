#include "tk/dialogs.hpp"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace lumastra::tk {
namespace {

const char* icon_of(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return "warning";
    case MessageKind::error:
      return "error";
    case MessageKind::info:
      break;
  }
  return "info";
}

std::vector<Word> message_box_words(MessageKind kind, std::string_view title,
                                    std::string_view text) {
  return {"tk_messageBox", "-icon", icon_of(kind), "-type", "ok",
          "-title",        WindowTitle{std::string(title)},   "-message",    text};
}

// Tk wants each filter as {label {pattern pattern ...}}: the patterns a list of their own.
Word file_types_word(const std::vector<FileType>& file_types) {
  Word::List filters;
  for (const FileType& type : file_types) {
    Word::List patterns;
    std::istringstream split(type.patterns);
    for (std::string pattern; split >> pattern;) {
      patterns.emplace_back(pattern);
    }
    filters.emplace_back(Word::List{Word(type.label), Word(std::move(patterns))});
  }
  return Word(std::move(filters));
}

std::vector<Word> open_words(std::string_view title, const std::vector<FileType>& file_types) {
  return {"tk_getOpenFile", "-title", WindowTitle{std::string(title)}, "-filetypes",
          file_types_word(file_types)};
}

#ifndef _WIN32
// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                            : 0;
  if (length <= 1 || length > text.size()) return length <= text.size() ? length : 0;
  for (std::size_t at = 1; at < length; ++at)
    if ((byte(at) & 0xC0) != 0x80) return 0;
  const unsigned second = byte(1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// A file name as Tcl reads it: a byte that is no part of valid UTF-8 stands for the character
// of the same code (0xFF for "ÿ").
std::string as_tcl_reads_it(std::string_view name) {
  std::string read;
  while (!name.empty()) {
    const std::size_t length = sequence_length(name);
    if (length != 0) {
      read.append(name.substr(0, length));
      name.remove_prefix(length);
      continue;
    }
    const auto code = static_cast<unsigned char>(name.front());
    read += static_cast<char>(0xC0 | code >> 6);
    read += static_cast<char>(0x80 | (code & 0x3F));
    name.remove_prefix(1);
  }
  return read;
}

// The dialog lists a name that is not valid UTF-8 in Tcl's reading, and returns that reading,
// which names no file: it is traced back to the entry of its folder that reads the same.
std::string file_system_path(std::string picked) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path(picked);
  if (fs::exists(fs::symlink_status(path, error))) return picked;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name != path.filename().string() && as_tcl_reads_it(name) == path.filename().string())
      return entry.path().string();
  }
  return picked;
}
#else
// The native dialog returns names as Windows keeps them.
std::string file_system_path(std::string picked) { return picked; }
#endif

}  // namespace

void message_box(const Interp& interp, MessageKind kind, std::string_view title,
                 std::string_view text) {
  interp.call(message_box_words(kind, title, text));
}

void message_box(const Widget& parent, MessageKind kind, std::string_view title,
                 std::string_view text) {
  std::vector<Word> words = message_box_words(kind, title, text);
  words.emplace_back("-parent");
  words.emplace_back(parent);
  parent.interp().call(words);
}

std::optional<std::string> open_file(const Interp& interp, std::string_view title,
                                     const std::vector<FileType>& file_types) {
  std::string path = interp.call(open_words(title, file_types));
  if (path.empty()) {
    return std::nullopt;
  }
  return file_system_path(std::move(path));
}

std::vector<std::string> open_files(const Interp& interp, std::string_view title,
                                    const std::vector<FileType>& file_types) {
  std::vector<Word> words = open_words(title, file_types);
  words.emplace_back("-multiple");
  words.emplace_back(1);
  std::vector<std::string> paths = interp.call_list(words);
  for (std::string& path : paths) path = file_system_path(std::move(path));
  return paths;
}

}  // namespace lumastra::tk
