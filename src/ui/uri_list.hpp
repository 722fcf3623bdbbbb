#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumastra {

// A selection's bytes from the text Tk hands over for it: a selection of a text type comes
// as that text; one of any other type (a file manager's text/uri-list) comes as Tk's list of
// hexadecimal bytes ("0x66 0x69 0xd 0xa"), which is turned back into those bytes.
std::string selection_bytes(std::string_view text);

// The paths a text/uri-list names, in its order: one URI a line, lines that start with "#"
// are comments. A file URI gives its path with every "%XX" turned into that byte, so that a
// name arrives as the exact bytes of the file's name; any other line is kept as it stands.
std::vector<std::string> paths_of_uri_list(std::string_view list);

}  // namespace lumastra
