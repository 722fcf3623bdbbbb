/*
 * Turns what a drop delivers into a list of path strings. A single text in braced form is split,
 * and a list is taken as it is. Every item then loses one surrounding pair of double quotes.
 */
#include "ui/drop_data.hpp"

#include <string_view>

namespace lumastra {
namespace {

std::vector<std::string> split_text(std::string_view text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return {std::string(text)};
  const std::string_view inner = text.substr(1, text.size() - 2);
  constexpr std::string_view separator = "} {";
  std::vector<std::string> items;
  std::size_t start = 0;
  // For "{a b} {c}", the inner text "a b} {c" splits into "a b" and "c". The piece after the last
  // separator is always added, so an inner text with no separator gives one item.
  for (std::size_t found; (found = inner.find(separator, start)) != std::string_view::npos;
       start = found + separator.size())
    items.emplace_back(inner.substr(start, found - start));
  items.emplace_back(inner.substr(start));
  return items;
}

std::string without_quotes(std::string item) {
  if (item.empty() || item.front() != '"' || item.back() != '"') return item;
  // A lone quote counts as both ends and gives an empty item.
  return item.size() < 2 ? std::string() : item.substr(1, item.size() - 2);
}

}  // namespace

std::vector<std::string> drop_items(const DropData& data) {
  std::vector<std::string> items = std::holds_alternative<std::string>(data)
                                       ? split_text(std::get<std::string>(data))
                                       : std::get<std::vector<std::string>>(data);
  for (std::string& item : items) item = without_quotes(std::move(item));
  return items;
}

}  // namespace lumastra
