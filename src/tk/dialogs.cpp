#include "tk/dialogs.hpp"

#include <deque>
#include <filesystem>
#include <string>
#include <sstream>
#include <utility>

#include "tk/loop.hpp"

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
  return {"tk_messageBox", "-icon",   icon_of(kind), "-type", "ok", "-title",
          WindowTitle{std::string(title)}, "-message", text};
}

// Tk's own message box (X11) is drawn at one path per parent and destroys the box there,
// unanswered, to draw the next; and the wait of every box ends with that of a box opened
// inside it. So a box asked for while another is open (by a task run during that box's wait)
// waits for it to close: boxes come one at a time, in the order asked for. UI thread only.
struct BoxRequest {
  Interp interp;
  std::optional<Widget> parent;
  std::vector<Word> words;
};

bool box_open = false;

std::deque<BoxRequest>& waiting_boxes() {
  static std::deque<BoxRequest> waiting;
  return waiting;
}

void show_next_waiting_box();

// The next box is shown from the loop, so that the caller of this one goes on meanwhile.
void box_closed() {
  box_open = false;
  if (!waiting_boxes().empty()) post(show_next_waiting_box);
}

void show_box_now(const BoxRequest& request) {
  std::vector<Word> words = request.words;
  if (request.parent) {
    words.emplace_back("-parent");
    words.emplace_back(*request.parent);
  }
  box_open = true;
  try {
    request.interp.call(words);
  } catch (...) {
    box_closed();
    throw;
  }
  box_closed();
}

void show_next_waiting_box() {
  if (box_open || waiting_boxes().empty()) return;
  BoxRequest next = std::move(waiting_boxes().front());
  waiting_boxes().pop_front();
  try {
    // A parent gone while the box waited leaves it to the root window.
    if (next.parent && !next.parent->exists()) next.parent.reset();
  } catch (...) {
    // Its interpreter has gone with every window: nothing can show it; the others still come.
    box_closed();
    throw;
  }
  show_box_now(next);
}

void show_box(BoxRequest request) {
  if (box_open) {
    waiting_boxes().push_back(std::move(request));
    return;
  }
  show_box_now(request);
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
namespace fs = std::filesystem;

// The text Tk's file dialog asks msgcat for when a name names no file. Tk spells it with two
// blanks, so no catalogue, Tk's or ours, holds it; the one with one blank is translated.
constexpr std::string_view kNoSuchFile = "File \"%1$s\"  does not exist.";
constexpr std::string_view kNoSuchFileTranslated = "File \"%1$s\" does not exist.";
constexpr std::string_view kNameNotUtf8 =
    "\"%1$s\" dosyası bulunamadı.\n\nAdında UTF-8 olmayan baytlar bulunan bir dosya bu pencereden "
    "seçilemez: dosyayı yeniden adlandırıp tekrar seçin.";

// How many bytes the UTF-8 sequence at the start of `bytes` takes, or 0 when it is none.
std::size_t utf8_sequence_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4                                ? 4
                                                                                           : 0;
  if (length == 0 || bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) || (lead == 0xF0 && byte(1) < 0x90) ||
      (lead == 0xF4 && byte(1) > 0x8F))
    return 0;
  return length;
}

// A file name as Tcl reads it, in UTF-8: its UTF-8 sequences as they are, every other byte as
// the character of its code. `changed` tells whether there was such a byte.
std::string as_tcl_reads(std::string_view name, bool& changed) {
  std::string read;
  changed = false;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = utf8_sequence_length(name.substr(at));
    if (length > 0) {
      read.append(name.substr(at, length));
      at += length;
      continue;
    }
    const auto code = static_cast<unsigned char>(name[at++]);
    read += static_cast<char>(0xC0 | (code >> 6));
    read += static_cast<char>(0x80 | (code & 0x3F));
    changed = true;
  }
  return read;
}

// Whether `path`, as Tk's dialog names it, is a file of its folder whose name has bytes that
// are not UTF-8.
bool names_a_file_not_in_utf8(const std::string& path) {
  const fs::path asked(path);
  std::error_code error;
  for (fs::directory_iterator entry(asked.parent_path(), error), end; !error && entry != end; entry.increment(error)) {
    bool changed = false;
    if (as_tcl_reads(entry->path().filename().native(), changed) == asked.filename().native() && changed) return true;
  }
  return false;
}

// msgcat's answer for a text of Tk's file dialog that no catalogue holds: the text itself,
// formatted; for a name that names no file, Tk's own message in the locale's language, or,
// when the name has bytes that are not UTF-8, why such a file cannot be picked here. Tcl
// lists those bytes as the characters of their codes, a name that names nothing, and no
// reading of Tcl's gets the bytes back.
std::string untranslated_text(const Interp& interp, const Args& args) {
  // The locale, the text, its format arguments.
  if (args.size() == 3 && args[1] == kNoSuchFile) {
    if (names_a_file_not_in_utf8(args[2])) return interp.call({"format", kNameNotUtf8, args[2]});
    return interp.call({"namespace", "inscope", "::tk", "::msgcat::mc", kNoSuchFileTranslated, args[2]});
  }
  if (args.size() <= 2) return args.at(1);
  std::vector<Word> words{"format"};
  for (std::size_t i = 1; i < args.size(); ++i) words.emplace_back(args[i]);
  return interp.call(words);
}

// msgcat asks the package of the namespace that asks for a text, Tk's file dialog's here.
void explain_missing_names(const Interp& interp) {
  const auto package_config = [&](std::initializer_list<Word> words) {
    Word::List command{"::msgcat::mcpackageconfig"};
    command.insert(command.end(), words);
    return interp.call({"namespace", "eval", "::tk::dialog::file", Word(std::move(command))});
  };
  if (package_config({"isset", "unknowncmd"}) == "1") return;
  package_config({"set", "unknowncmd", [interp](const Args& args) { return untranslated_text(interp, args); }});
}
#else
// The system's own dialog is used there, which names files as Windows keeps them.
void explain_missing_names(const Interp&) {}
#endif

}  // namespace

void message_box(const Interp& interp, MessageKind kind, std::string_view title,
                 std::string_view text) {
  show_box({interp, std::nullopt, message_box_words(kind, title, text)});
}

void message_box(const Widget& parent, MessageKind kind, std::string_view title,
                 std::string_view text) {
  show_box({parent.interp(), parent, message_box_words(kind, title, text)});
}

std::optional<std::string> open_file(const Interp& interp, std::string_view title,
                                     const std::vector<FileType>& file_types) {
  explain_missing_names(interp);
  std::string path = interp.call(open_words(title, file_types));
  if (path.empty()) {
    return std::nullopt;
  }
  return path;
}

std::vector<std::string> open_files(const Interp& interp, std::string_view title,
                                    const std::vector<FileType>& file_types) {
  std::vector<Word> words = open_words(title, file_types);
  words.emplace_back("-multiple");
  words.emplace_back(1);
  explain_missing_names(interp);
  return interp.call_list(words);
}

}  // namespace lumastra::tk
