/*
 * Implements Widget as a path plus an interpreter. Every operation builds a sequence of Words and
 * sends it through the interpreter core with this widget's path as the owner, so callbacks and
 * images made from those words belong to this widget. Creation goes through create, which chooses
 * a name, forms the path with child and runs the Tk class command. label, button, checkbutton and
 * configure then pass their options to show_emoji_picture. call puts the widget's own path first
 * as the command; run sends the words exactly as given.
 */
#include "tk/widget.hpp"

#include <charconv>

#include "tk/core.hpp"

namespace lumastra::tk {
namespace {

// Puts the head words first, then a name and a value for each option. For example, {"label", ".a"}
// with {{"-text", "Hi"}} gives the four words label .a -text Hi.
std::vector<Word> command_words(std::initializer_list<Word> head, const Options& options) {
  std::vector<Word> words(head);
  words.reserve(words.size() + 2 * options.size());
  for (const Option& option : options) {
    words.emplace_back(option.name);
    words.push_back(option.value);
  }
  return words;
}

// An event field is one "%" substitution; anything else could change the binding's script.
void check_field(const std::string& field) {
  // Accepts exactly two characters starting with "%": "%x" passes, while "x", "%" and "%xy" throw.
  if (field.size() != 2 || field[0] != '%') {
    throw Error("not an event field: " + field);
  }
}

}  // namespace

Widget Widget::child(std::string_view name) const {
  // A dot would make the path point at a deeper widget, so names with dots are refused. Paths are
  // joined as "." + "a" → ".a" and ".a" + "b" → ".a.b".
  if (name.empty() || name.find('.') != std::string_view::npos) {
    throw Error("bad widget name: " + std::string(name));
  }
  return Widget(interp_, path_ == "." ? "." + std::string(name) : path_ + "." + std::string(name));
}

Widget Widget::create(std::string_view kind, std::string_view name, const Options& options) const {
  std::string chosen(name);
  if (chosen.empty()) {
    // The prefix for unique_name comes from the part of the kind after its last colon, so
    // "ttk::progressbar" gives "_progressbar".
    const std::size_t colon = kind.rfind(':');
    chosen = interp_.core().unique_name(
        "_" + std::string(colon == std::string_view::npos ? kind : kind.substr(colon + 1)));
  }
  const Widget widget = child(chosen);
  const std::vector<Word> words = command_words({kind, widget.path_}, options);
  // Issued for the new widget's own path, so callbacks and images in its options belong to the new
  // widget rather than to its parent.
  interp_.core().call(widget.path_, words.data(), words.size());
  return widget;
}

Widget Widget::frame(std::string_view name, const Options& options) const {
  return create("frame", name, options);
}
Widget Widget::label(std::string_view name, const Options& options) const {
  const Widget widget = create("label", name, options);
  widget.show_emoji_picture(options);
  return widget;
}
Widget Widget::button(std::string_view name, const Options& options) const {
  const Widget widget = create("button", name, options);
  widget.show_emoji_picture(options);
  return widget;
}
Widget Widget::checkbutton(std::string_view name, const Options& options) const {
  const Widget widget = create("checkbutton", name, options);
  widget.show_emoji_picture(options);
  return widget;
}
Widget Widget::text(std::string_view name, const Options& options) const {
  return create("text", name, options);
}
Widget Widget::scrollbar(std::string_view name, const Options& options) const {
  return create("scrollbar", name, options);
}
Widget Widget::toplevel(std::string_view name, const Options& options) const {
  // Tk accepts -class only when a toplevel is created, so it is placed first here, ahead of the
  // caller's options.
  if (detail::window_class().empty()) return create("toplevel", name, options);
  Options with_class{{"-class", detail::window_class()}};
  with_class.insert(with_class.end(), options.begin(), options.end());
  return create("toplevel", name, with_class);
}
Widget Widget::progressbar(std::string_view name, const Options& options) const {
  return create("ttk::progressbar", name, options);
}

std::string Widget::run_words(const Word* words, std::size_t count) const {
  return detail::text_of(interp_.core().call(path_, words, count).get());
}

std::string Widget::call(std::initializer_list<Word> words) const {
  // call: the path becomes the first word. For text.call({"insert", "end", x}), the command run is
  // "<path> insert end x".
  std::vector<Word> full{Word(path_)};
  full.insert(full.end(), words.begin(), words.end());
  return run_words(full.data(), full.size());
}

std::string Widget::call(const std::vector<Word>& words) const {
  std::vector<Word> full{Word(path_)};
  full.insert(full.end(), words.begin(), words.end());
  return run_words(full.data(), full.size());
}

std::string Widget::run(std::initializer_list<Word> words) const {
  return run_words(words.begin(), words.size());
}

std::string Widget::run(const std::vector<Word>& words) const {
  return run_words(words.data(), words.size());
}

std::vector<std::string> Widget::run_list(std::initializer_list<Word> words) const {
  detail::InterpCore& core = interp_.core();
  // The result is read as a Tcl list; a result that is not a list throws with Tcl's message.
  return detail::list_of(core.raw(), core.call(path_, words.begin(), words.size()));
}

Widget Widget::pack(const Options& options) const {
  run(command_words({"pack", path_}, options));
  return *this;
}

void Widget::pack_propagate(bool on) const { run({"pack", "propagate", path_, on}); }

void Widget::configure(const Options& options) const {
  // "configure" with no options would query every option instead of setting any, so an empty list
  // sends nothing.
  if (!options.empty()) {
    call(command_words({"configure"}, options));
    show_emoji_picture(options);
  }
}

std::string Widget::cget(std::string_view option) const { return call({"cget", option}); }

void Widget::bind(std::string_view event, Callback callback) const {
  run({"bind", path_, event, Word(std::move(callback))});
}

void Widget::bind_words(std::string_view event, const std::vector<std::string>& fields,
                        const Word& callback) const {
  // The bound script is a list with the callback first and then the fields, such as {cmd %x %y}.
  // Tk substitutes the fields before running it, so the callback receives their values as
  // arguments.
  Word::List script{callback};
  for (const std::string& field : fields) {
    check_field(field);
    script.emplace_back(field);
  }
  run({"bind", path_, event, Word(std::move(script))});
}

bool Widget::exists() const {
  if (!interp_.alive()) {
    return false;
  }
  // "." counts as existing whenever the interpreter is alive, without asking Tk.
  return path_ == "." || run({"winfo", "exists", path_}) == "1";
}

void Widget::destroy() const {
  // Checking first makes a second destroy, or a destroy after the interpreter has gone, do
  // nothing.
  if (exists()) {
    run({"destroy", path_});
  }
}

std::vector<Widget> Widget::children() const {
  std::vector<Widget> found;
  // A widget that does not exist has no children here; Tk is not asked.
  if (exists()) {
    for (std::string& path : run_list({"winfo", "children", path_})) {
      found.emplace_back(interp_, std::move(path));
    }
  }
  return found;
}

// Passed as a WindowTitle so that Tcl receives plain UTF-8 rather than its internal form.
void Widget::title(std::string_view text) const { run({"wm", "title", path_, WindowTitle{std::string(text)}}); }

void Widget::geometry(std::string_view geometry) const { run({"wm", "geometry", path_, geometry}); }

void Widget::geometry(Pixels width, Pixels height) const {
  // Both sides are scaled. The tray code gives 16 as 24 at 150 %, so geometry(16_px, 16_px) would
  // send "24x24".
  geometry(std::to_string(tk::scaled(width)) + "x" + std::to_string(tk::scaled(height)));
}

void Widget::resizable(bool width, bool height) const {
  run({"wm", "resizable", path_, width, height});
}

void Widget::attribute(std::string_view name, const Word& value) const {
  run({"wm", "attributes", path_, name, value});
}

void Widget::protocol(std::string_view name, Callback callback) const {
  run({"wm", "protocol", path_, name, Word(std::move(callback))});
}

void Widget::withdraw() const { run({"wm", "withdraw", path_}); }

void Widget::deiconify() const { run({"wm", "deiconify", path_}); }

void Widget::transient(const Widget& master) const { run({"wm", "transient", path_, master}); }

std::string Widget::winfo(std::string_view query) const { return run({"winfo", query, path_}); }

int Widget::winfo_int(std::string_view query) const {
  const std::string text = winfo(query);
  int value = 0;
  // The whole text must be a number: "12" passes, while "12.5", "" and values beyond int throw.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw Error("winfo " + std::string(query) + " gave no number: " + text);
  }
  return value;
}

void Widget::update() const { interp_.update(); }

void Widget::update_idletasks() const { interp_.update_idletasks(); }

void Widget::focus_force() const { run({"focus", "-force", path_}); }

void Widget::raise() const { run({"raise", path_}); }

void Widget::grab_set() const { run({"grab", "set", path_}); }

void Widget::grab_release() const { run({"grab", "release", path_}); }

void Widget::clipboard_clear() const { run({"clipboard", "clear", "-displayof", path_}); }

void Widget::clipboard_append(std::string_view text) const {
  // "--" ends the options, so a text starting with "-" is appended as text rather than read as an
  // option.
  run({"clipboard", "append", "-displayof", path_, "--", text});
}

}  // namespace lumastra::tk
