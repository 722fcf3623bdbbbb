#include "tk/dialogs.hpp"

#include <deque>
#include <exception>
#include <sstream>

#include "tk/core.hpp"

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

struct BoxRequest {
  Interp interp;
  std::vector<Word> words;
  std::optional<Widget> parent;
};

// Tk keeps one message box per parent and builds each new one in place of the last: a box
// asked for by an event that the open box's modal wait serves would replace that box unseen.
// Such a box waits here, and the call that opened the open box shows it once the user has
// answered. UI thread only.
bool box_open = false;
std::deque<BoxRequest> waiting_boxes;

void show(const BoxRequest& box) {
  std::vector<Word> words = box.words;
  if (box.parent) {
    words.emplace_back("-parent");
    words.emplace_back(*box.parent);
  }
  box.interp.call(words);
}

void show_in_turn(BoxRequest box) {
  if (box_open) {
    waiting_boxes.push_back(std::move(box));
    return;
  }
  box_open = true;
  std::exception_ptr failure;
  try {
    show(box);
  } catch (...) {
    failure = std::current_exception();
  }
  while (!waiting_boxes.empty()) {
    BoxRequest next = std::move(waiting_boxes.front());
    waiting_boxes.pop_front();
    try {
      // Its window may have gone while it waited; the root window holds it then.
      if (next.parent && !next.parent->exists()) next.parent.reset();
      show(next);
    } catch (...) {
      // Its caller has returned: the failure has nowhere else to go.
      detail::report_current_failure("a message box");
    }
  }
  box_open = false;
  if (failure) std::rethrow_exception(failure);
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
  show_in_turn({interp, message_box_words(kind, title, text), std::nullopt});
}

void message_box(const Widget& parent, MessageKind kind, std::string_view title,
                 std::string_view text) {
  show_in_turn({parent.interp(), message_box_words(kind, title, text), parent});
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
