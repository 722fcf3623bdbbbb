#include "tk/text_fit.hpp"

#include <vector>

namespace lumastra::tk {

namespace {

int measure(const Interp& interp, const Word& font, std::string_view text) {
  return std::stoi(interp.call({"font", "measure", font, text}));
}

// Where each character of UTF-8 text begins, and the end.
std::vector<std::size_t> character_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

std::string kept(std::string_view text, const std::vector<std::size_t>& starts, std::size_t count) {
  const std::size_t characters = starts.size() - 1;
  const std::size_t head = (count + 1) / 2;
  return std::string(text.substr(0, starts[head])) + "…" + std::string(text.substr(starts[characters - (count - head)]));
}

std::string fit_line(const Interp& interp, const Word& font, std::string_view text, int width) {
  if (text.empty() || measure(interp, font, text) <= width) return std::string(text);
  const std::vector<std::size_t> starts = character_starts(text);
  // The most characters that fit around the ellipsis, found by halving.
  std::size_t low = 0;
  std::size_t high = starts.size() - 2;
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (measure(interp, font, kept(text, starts, middle)) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return kept(text, starts, low);
}

}  // namespace

// Tk measures a text with line breaks as one line, and a label shows each line on its own.
std::string fit_middle(const Interp& interp, const Word& font, std::string_view text, int width) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return fit_line(interp, font, text, width);
  return fit_line(interp, font, text.substr(0, end), width) + "\n" + fit_middle(interp, font, text.substr(end + 1), width);
}

}  // namespace lumastra::tk
