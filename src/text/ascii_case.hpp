#pragma once

#include <string>

namespace lumastra {

// Lower case by the ASCII rules alone. The C library follows the process locale, and under our
// users' Turkish locale "I" does not lower to "i", so keywords, schemes, suffixes and program
// names compare wrongly there.
inline std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace lumastra
