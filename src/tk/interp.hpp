#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/error.hpp"
#include "tk/word.hpp"

namespace lumastra::tk {

namespace detail {
class InterpCore;
}

class Widget;

// Sets the toolkit up for this process: Tcl's idea of the executable and of the system
// encoding (taken from the locale, so run in a UTF-8 locale), and the font aliases that give
// "Segoe UI" and "Consolas" real faces with colour emoji. The calling thread becomes the UI
// thread. Runs once; creating the first Interp calls it with no name if nobody did before.
void initialize(const char* argv0 = nullptr);

// The class of every root and toplevel window made from now on: the class half of WM_CLASS,
// by which taskbars group a program's windows and match them to its desktop entry. Tk's own
// ("Tk", "Toplevel") until it is set. UI thread only.
void set_window_class(std::string name);
// The picture of one emoji, `size` pixels wide and high, as a view that stays valid while the
// program runs; no pixels when there is no picture of it.
using EmojiPictureSource = std::function<RgbaPixels(char32_t code_point, int size)>;
// For a desktop where Tk finds no font for characters beyond the Basic Multilingual Plane: from
// now on, a text given to a label, button or checkbutton that starts with such a character
// shows it as a picture from `source`, as large as the widget's font, left of the rest of the
// text. UI thread only.
void draw_emoji_as_pictures(EmojiPictureSource source);
// Screen pixels per pixel at 96 DPI: the desktop's DPI / 96, or 1.0 where the desktop names
// none. Read once for the process, as Tk and the fonts keep the DPI their display had when they
// first opened it. Every interpreter made takes it as its `tk scaling` (pixels per point / 0.75).
double scale();
// A length given at 96 DPI in the screen's pixels.
int scaled(Pixels length);

// One toolkit root window: a Tcl interpreter with Tk. A shared handle: copies refer to the
// same interpreter, which is deleted (its windows with it) when the last handle goes. Every
// call belongs on the UI thread. A default-constructed handle is empty.
class Interp {
 public:
  Interp() = default;

  // A new interpreter with Tk and its root window ".". Throws Error when Tk cannot start
  // (no display, for instance).
  static Interp create();
  // Every interpreter of this process whose root window still exists.
  static std::vector<Interp> all();

  bool empty() const { return !core_; }
  // Whether the root window "." still exists (Tk lives on in the interpreter until then).
  bool alive() const;
  Widget root() const;

  // Runs one Tk command, one word per Tcl word, and returns its result as UTF-8. Callbacks
  // and images among the words belong to the root window. Throws Error on failure.
  std::string call(std::initializer_list<Word> words) const;
  std::string call(const std::vector<Word>& words) const;
  // The same, for a command whose result is a Tcl list.
  std::vector<std::string> call_list(std::initializer_list<Word> words) const;
  std::vector<std::string> call_list(const std::vector<Word>& words) const;

  // Processes every pending event, or only the pending idle tasks (layout, redraw).
  void update() const;
  void update_idletasks() const;

  // Tk's connection to the display of the root window (on X11 its Display*); none once the
  // window is gone.
  void* display() const;

  friend bool operator==(const Interp&, const Interp&) = default;

 private:
  friend class Widget;
  friend class Variable;
  explicit Interp(std::shared_ptr<detail::InterpCore> core) : core_(std::move(core)) {}
  detail::InterpCore& core() const;

  std::shared_ptr<detail::InterpCore> core_;
};

}  // namespace lumastra::tk
