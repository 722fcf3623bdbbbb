#pragma once

#include <string>
#include <variant>
#include <vector>

namespace lumastra {

// What a drop hands its handler: one text that names the dropped paths, or a list of path
// texts.
using DropData = std::variant<std::string, std::vector<std::string>>;

// The paths a drop names, in drop order, before any of them is looked up. A text that starts
// with "{" and ends with "}" loses those two braces and is split at every "} {"; any other
// text is one item, however many paths it names. A list gives one item per element. An item
// that starts and ends with a double quote loses its first and last character.
std::vector<std::string> drop_items(const DropData& data);

}  // namespace lumastra
