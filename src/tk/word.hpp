#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace lumastra::tk {

class Widget;
class Variable;

// A C++ function that Tk calls back, without arguments.
using Callback = std::function<void()>;
// One that receives the words Tk passes (event fields such as %D, a scroll position...) and
// returns the command's result (tkdnd reads a drop handler's result as its action).
using Args = std::vector<std::string>;
using ArgsCallback = std::function<std::string(const Args& args)>;

// Image pixels, 4 bytes each (red, green, blue, alpha), rows from the top. A view: the bytes
// must live until the call that uses them returns; Tk keeps its own copy.
struct RgbaPixels {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> bytes;
};

// A window title. Tk copies a title's bytes into _NET_WM_NAME unchanged, so it goes to Tcl
// as plain UTF-8, not in Tcl's internal form, where a character beyond the Basic Multilingual
// Plane is a surrogate pair that window managers show as garbage.
struct WindowTitle {
  std::string text;
};

// A length in pixels as the window is drawn at 96 DPI (100 %). The toolkit turns it into the
// screen's pixels (tk::scaled), so that a window and its paddings grow with the desktop's DPI
// as its fonts do.
struct Pixels {
  int at_96_dpi = 0;
};

namespace literals {
constexpr Pixels operator""_px(unsigned long long value) { return Pixels{static_cast<int>(value)}; }
}  // namespace literals

// One word of a Tk command. Each word reaches Tcl as one object of its own, so no text is
// ever parsed as script. A Pixels word becomes the screen's pixels. A callback word becomes a
// fresh Tcl command and an RgbaPixels word a fresh photo image; both belong to the widget the
// command is issued for and go with it.
class Word {
 public:
  using List = std::vector<Word>;
  using Value =
      std::variant<std::string, long long, double, List, Callback, ArgsCallback, RgbaPixels,
                   WindowTitle, Pixels>;

  Word(const char* text) : value_(std::string(text)) {}
  Word(std::string text) : value_(std::move(text)) {}
  Word(std::string_view text) : value_(std::string(text)) {}
  template <std::integral T>
    requires(!std::same_as<T, char>)
  Word(T number) : value_(static_cast<long long>(number)) {}
  Word(double number) : value_(number) {}
  // A Tcl list: padding pairs such as {0, 8}, or a command prefix.
  Word(std::initializer_list<Word> items) : value_(List(items)) {}
  Word(List items) : value_(std::move(items)) {}
  Word(const Widget& widget);
  Word(const Variable& variable);
  Word(RgbaPixels pixels) : value_(pixels) {}
  Word(WindowTitle title) : value_(std::move(title)) {}
  Word(Pixels length) : value_(length) {}

  template <class F>
    requires std::invocable<F&> && std::is_void_v<std::invoke_result_t<F&>>
  Word(F callback) : value_(Callback(std::move(callback))) {}

  template <class F>
    requires(!std::invocable<F&>) && std::invocable<F&, const Args&>
  Word(F callback) : value_(to_args_callback(std::move(callback))) {}

  const Value& value() const { return value_; }

 private:
  template <class F>
  static ArgsCallback to_args_callback(F callback) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, const Args&>>) {
      return [callback = std::move(callback)](const Args& args) mutable {
        callback(args);
        return std::string();
      };
    } else {
      return ArgsCallback(std::move(callback));
    }
  }

  Value value_;
};

// One "-option value" pair of a widget, a pack or a wm command.
struct Option {
  std::string name;
  Word value;
};
using Options = std::vector<Option>;

}  // namespace lumastra::tk
