#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tk/core.hpp"
#include "tk/interp.hpp"
#include "tk/widget.hpp"

namespace lumastra::tk {
namespace {

// The photo images of emoji are shared by the widgets of one interpreter, by code point and size.
constexpr std::string_view kPhotoPrefix = "lumastra_emoji_";
constexpr std::string_view kEmojiPresentation = "\xEF\xB8\x8F";  // U+FE0F

EmojiPictureSource& picture_source() {
  static EmojiPictureSource source;
  return source;
}

struct LeadingEmoji {
  char32_t code_point = 0;
  std::string rest;
};

// A character beyond the Basic Multilingual Plane at the start of `text`, and what follows it
// and its emoji presentation selector; the rest keeps its blank, which parts the picture from
// the words as it parted the character.
std::optional<LeadingEmoji> leading_emoji(std::string_view text) {
  if (text.size() < 4 || (static_cast<unsigned char>(text[0]) & 0xF8) != 0xF0) return std::nullopt;
  char32_t code_point = static_cast<unsigned char>(text[0]) & 0x07;
  for (std::size_t i = 1; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  if (code_point < 0x10000 || code_point > 0x10FFFF) return std::nullopt;
  std::string_view rest = text.substr(4);
  if (rest.starts_with(kEmojiPresentation)) rest.remove_prefix(kEmojiPresentation.size());
  return LeadingEmoji{code_point, std::string(rest)};
}

const Option* find_option(const Options& options, std::string_view name) {
  for (const Option& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

int to_int(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) throw Error("not a number: " + text);
  return value;
}

// The widget's font size in the screen's pixels: Tk gives points, or pixels as a negative size.
int font_pixels(const Widget& widget) {
  const int size = to_int(widget.run({"font", "actual", widget.cget("-font"), "-displayof", widget.path(), "-size"}));
  if (size < 0) return -size;
  return to_int(widget.run({"winfo", "pixels", widget.path(), std::to_string(size) + "p"}));
}

// Tk sets a picture and its text apart by the widget's horizontal padding: where that is as wide
// as a blank, the text's own blank goes.
std::string parted_text(const Widget& widget, const std::string& rest) {
  if (!rest.starts_with(' ')) return rest;
  const std::string font = widget.cget("-font");
  const int blank = to_int(widget.run({"font", "measure", font, "-displayof", widget.path(), " "}));
  const int padding = to_int(widget.run({"winfo", "pixels", widget.path(), widget.cget("-padx")}));
  return padding >= blank ? rest.substr(1) : rest;
}

std::string photo_name(char32_t code_point, int size) {
  char hex[8] = {};
  const auto end = std::to_chars(std::begin(hex), std::end(hex), static_cast<unsigned long>(code_point), 16).ptr;
  return std::string(kPhotoPrefix) + std::string(hex, end) + "_" + std::to_string(size);
}

}  // namespace

void draw_emoji_as_pictures(EmojiPictureSource source) { picture_source() = std::move(source); }

// A text that starts with no emoji takes away the picture of the text before it; an image the
// caller gives stays as given.
void Widget::show_emoji_picture(const Options& options) const {
  const EmojiPictureSource& source = picture_source();
  const Option* text = find_option(options, "-text");
  if (!source || text == nullptr || find_option(options, "-image") != nullptr) return;
  const auto* words = std::get_if<std::string>(&text->value.value());
  const std::optional<LeadingEmoji> emoji = words == nullptr ? std::nullopt : leading_emoji(*words);
  if (!emoji) {
    if (cget("-image").starts_with(kPhotoPrefix)) call({"configure", "-image", ""});
    return;
  }
  const std::optional<std::string> name = emoji_photo(emoji->code_point);
  if (!name) return;
  call({"configure", "-text", parted_text(*this, emoji->rest), "-image", *name, "-compound", "left"});
}

std::optional<std::string> Widget::emoji_photo(char32_t code_point) const {
  const int size = font_pixels(*this);
  const std::string name = photo_name(code_point, size);
  if (run({"info", "commands", name}).empty()) {
    const RgbaPixels pixels = picture_source()(code_point, size);
    if (pixels.bytes.empty()) return std::nullopt;
    interp_.core().put_photo(name, pixels);
  }
  return name;
}

// A text widget holds a picture as one character of its own, before the words.
void Widget::append_text(const std::string& text) const {
  const std::optional<LeadingEmoji> emoji = picture_source() ? leading_emoji(text) : std::nullopt;
  const std::optional<std::string> name = emoji ? emoji_photo(emoji->code_point) : std::nullopt;
  if (!name) {
    call({"insert", "end", text});
    return;
  }
  call({"image", "create", "end", "-image", *name});
  call({"insert", "end", emoji->rest});
}

}  // namespace lumastra::tk
