#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/interp.hpp"
#include "tk/word.hpp"

namespace lumastra::tk {

// A Tk widget by its path in one interpreter; a small value, copied freely. Callbacks and
// images given in its options, bindings and commands belong to it and go when it is
// destroyed. UI thread only. A default-constructed Widget is empty and does not exist.
class Widget {
 public:
  Widget() = default;
  Widget(Interp interp, std::string path) : interp_(std::move(interp)), path_(std::move(path)) {}

  const Interp& interp() const { return interp_; }
  const std::string& path() const { return path_; }
  bool empty() const { return interp_.empty(); }
  // The widget of that name under this one, whether or not it exists.
  Widget child(std::string_view name) const;

  // Creates a widget of `kind` named `name` under this one: under the root "." a frame
  // named "main_container" becomes ".main_container". An empty name picks a unique one.
  Widget create(std::string_view kind, std::string_view name, const Options& options = {}) const;
  Widget frame(std::string_view name, const Options& options = {}) const;
  Widget label(std::string_view name, const Options& options = {}) const;
  Widget button(std::string_view name, const Options& options = {}) const;
  Widget checkbutton(std::string_view name, const Options& options = {}) const;
  Widget text(std::string_view name, const Options& options = {}) const;
  Widget scrollbar(std::string_view name, const Options& options = {}) const;
  Widget toplevel(std::string_view name, const Options& options = {}) const;
  Widget progressbar(std::string_view name, const Options& options = {}) const;

  // The widget's own command: text.call({"insert", "end", link}) runs "<path> insert end …".
  std::string call(std::initializer_list<Word> words) const;
  std::string call(const std::vector<Word>& words) const;
  // Any Tk command whose callbacks and images are to belong to this widget.
  std::string run(std::initializer_list<Word> words) const;
  std::string run(const std::vector<Word>& words) const;
  std::vector<std::string> run_list(std::initializer_list<Word> words) const;

  // Packs the widget into its parent and returns it, so creation and packing read as one.
  Widget pack(const Options& options = {}) const;
  // Whether the packer sizes this widget after its content.
  void pack_propagate(bool on) const;
  void configure(const Options& options) const;
  std::string cget(std::string_view option) const;

  // Binds an event ("<Button-1>", "<<Drop>>") to `callback`, replacing an earlier binding.
  void bind(std::string_view event, Callback callback) const;
  // The same, passing the event fields named in `fields` ("%D", "%x"...) as the callback's
  // arguments; the callback's result is the binding's result.
  template <class F>
  void bind(std::string_view event, const std::vector<std::string>& fields, F callback) const {
    bind_words(event, fields, Word(std::move(callback)));
  }

  // "." exists while its interpreter's Tk lives; every other widget by "winfo exists".
  bool exists() const;
  // Destroys the widget and its descendants; nothing happens when it no longer exists.
  void destroy() const;
  std::vector<Widget> children() const;

  // Window manager, for "." and toplevels.
  void title(std::string_view text) const;
  void geometry(std::string_view geometry) const;
  // The window's size, given at 96 DPI, in the screen's pixels.
  void geometry(Pixels width, Pixels height) const;
  void resizable(bool width, bool height) const;
  void attribute(std::string_view name, const Word& value) const;
  void protocol(std::string_view name, Callback callback) const;
  void withdraw() const;
  void deiconify() const;
  void transient(const Widget& master) const;

  // "winfo <query> <path>", e.g. winfo("class"), winfo_int("screenwidth").
  std::string winfo(std::string_view query) const;
  int winfo_int(std::string_view query) const;

  void update() const;
  void update_idletasks() const;
  void focus_force() const;
  void raise() const;
  void grab_set() const;
  void grab_release() const;
  void clipboard_clear() const;
  void clipboard_append(std::string_view text) const;
  // Appends to a text widget; where emoji are drawn as pictures, a leading emoji as its picture.
  void append_text(const std::string& text) const;

  friend bool operator==(const Widget&, const Widget&) = default;

 private:
  // Where emoji are drawn as pictures (draw_emoji_as_pictures), the picture of the leading
  // emoji of a "-text" in `options`, given to this widget.
  void show_emoji_picture(const Options& options) const;
  // The shared photo of an emoji at this widget's font size; nothing when it cannot be made.
  std::optional<std::string> emoji_photo(char32_t code_point) const;
  std::string run_words(const Word* words, std::size_t count) const;
  void bind_words(std::string_view event, const std::vector<std::string>& fields,
                  const Word& callback) const;

  Interp interp_;
  std::string path_;
};

}  // namespace lumastra::tk
