#include "tk/dialogs.hpp"

#include <deque>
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

// Tcl reads a file name's bytes that are not UTF-8 as Latin-1 characters, so Tk's own dialog
// lists such a file under a name that names nothing and then refuses it as missing. No reading
// of Tcl's gets the bytes back, so the refusal says why instead. The dialog's text goes
// through msgcat; this is its text for every locale. Tk spells it with two blanks.
void explain_unreadable_names(const Interp& interp) {
#ifndef _WIN32
  interp.call({"package", "require", "msgcat"});
  interp.call({"namespace", "eval", "::tk",
               Word::List{"::msgcat::mcset", "", "File \"%1$s\"  does not exist.",
                          "\"%1$s\" dosyası bulunamadı.\n\nAdında UTF-8 olmayan baytlar bulunan bir "
                          "dosya bu pencereden seçilemez: dosyayı yeniden adlandırıp tekrar seçin."}});
#else
  // The system's own dialog is used there, which names files as Windows keeps them.
  static_cast<void>(interp);
#endif
}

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
  explain_unreadable_names(interp);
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
  explain_unreadable_names(interp);
  return interp.call_list(words);
}

}  // namespace lumastra::tk
