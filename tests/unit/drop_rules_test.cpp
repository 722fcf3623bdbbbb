/*
 * Table-driven tests for how dropped data becomes a list of items. drop_items on a single text
 * splits it only when the text is wholly brace groups, and drops a quote at both ends of an item.
 * drop_items on a list keeps one item per element. paths_of_uri_list decodes file URIs to raw path
 * bytes and returns other lines as they are. selection_bytes turns a list of 0x-prefixed byte
 * values into those bytes and leaves any other text as it was. Each check streams its input after
 * the expectation, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "ui/drop_data.hpp"
#include "ui/uri_list.hpp"

namespace lumastra {
namespace {

using Items = std::vector<std::string>;

// A single brace group also counts as the brace form, but a bare path before or after a group
// makes the whole text one item. Splitting happens between groups, so stray braces inside a group
// stay in its item. Empty text and "{}" both give one empty item, and a lone "{" stays as text.
TEST(DropItems, TextsSplitOnlyInTheBraceForm) {
  struct Case {
    const char* text;
    Items items;
  };
  const Case cases[] = {
      {"{C:/img/a b.png} {C:/img/c d.png}", {"C:/img/a b.png", "C:/img/c d.png"}},
      {"{C:/img/a b.png}", {"C:/img/a b.png"}},
      {"C:/img/c.png", {"C:/img/c.png"}},
      {"C:/img/c.png C:/img/d.png", {"C:/img/c.png C:/img/d.png"}},
      {"C:/img/c.png {C:/img/a b.png}", {"C:/img/c.png {C:/img/a b.png}"}},
      {"{C:/img/a b.png} C:/img/c.png", {"{C:/img/a b.png} C:/img/c.png"}},
      {"", {""}},
      {"{}", {""}},
      {"{a} {} {b}", {"a", "", "b"}},
      {"{a}} {{b}", {"a}", "{b"}},
      {"{", {"{"}},
      // Quotes go from the ends of each item only.
      {"\"/tmp/a b.png\"", {"/tmp/a b.png"}},
      {"{\"/tmp/a.png\"} {/tmp/\"b\".png}", {"/tmp/a.png", "/tmp/\"b\".png"}},
      {"\"/tmp/a.png", {"\"/tmp/a.png"}},
      {"\"", {""}},
      {"{\"\"}", {""}},
  };
  // Wrapping the text in std::string sends it to the single-text overload rather than the list
  // one.
  for (const Case& c : cases) EXPECT_EQ(drop_items(std::string(c.text)), c.items) << c.text;
}

// In list form nothing is split on braces or spaces, even non-ASCII text inside braces. Only a
// quote pair around an element is removed, and an empty list gives an empty list.
TEST(DropItems, ListsGiveOneItemPerElementWhateverItHolds) {
  const Items list = {"/tmp/{a} {b}.png", "{başta}.png", "/tmp/c d.png", "\"/tmp/e.png\"", ""};
  EXPECT_EQ(drop_items(list), (Items{"/tmp/{a} {b}.png", "{başta}.png", "/tmp/c d.png", "/tmp/e.png", ""}));
  EXPECT_EQ(drop_items(Items{}), Items{});
}

// Expected rules: the authority part (empty, localhost or any host) is dropped and the scheme
// matches in any letter case. The single-slash "file:" form is accepted, and both CR LF and bare
// LF end a line. Comment lines starting with # and blank lines give nothing, and lines that are
// not file URIs come back unchanged.
TEST(UriList, FileUrisGiveTheExactBytesOfTheirPaths) {
  struct Case {
    const char* list;
    Items paths;
  };
  // Escapes decode to bytes, not characters: %C4%9F rebuilds a two-byte UTF-8 letter, and %2541
  // gives the literal "%41" because decoding happens once only.
  const Case cases[] = {
      {"file:///tmp/a%20b%C4%9F%F0%9F%98%80%2541.png\r\n", {"/tmp/a bğ😀%41.png"}},
      {"file:///tmp/a.png\r\nfile:///tmp/b.png\r\n", {"/tmp/a.png", "/tmp/b.png"}},
      {"file:///tmp/a.png\nfile:///tmp/b.png", {"/tmp/a.png", "/tmp/b.png"}},
      {"file://localhost/tmp/%7Ba%7D%20%7Bb%7D.png", {"/tmp/{a} {b}.png"}},
      {"file://makine/tmp/x.png", {"/tmp/x.png"}},
      {"file:/tmp/x.png", {"/tmp/x.png"}},
      {"FILE:///tmp/x.png", {"/tmp/x.png"}},
      {"file:///tmp/ğ ü.png", {"/tmp/ğ ü.png"}},
      {"file:///tmp/%22q%22%5B1%5D%24x.png", {"/tmp/\"q\"[1]$x.png"}},
      // A "%" not followed by two hexadecimal digits stays as it is.
      {"file:///tmp/100%.png", {"/tmp/100%.png"}},
      {"file:///tmp/%4g%2", {"/tmp/%4g%2"}},
      {"# yorum\r\n\r\nfile:///tmp/a.png\r\n\r\n", {"/tmp/a.png"}},
      {"https://h.test/a.png\r\n/tmp/yalın yol.png", {"https://h.test/a.png", "/tmp/yalın yol.png"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(paths_of_uri_list(c.list), c.paths) << c.list;
}

// A text converts only when every space-separated word is 0x followed by one or two hex digits, in
// either case; a trailing space is allowed. "0x0" gives a real NUL byte. Three digits, a bare
// "0x", a mix with plain words, or blank text all stay unchanged.
TEST(SelectionBytes, TkHexListsBecomeBytesAndTextStays) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"0x66 0x69 0x6c 0x65 0xd 0xa ", "file\r\n"},
      {"0xc4 0x9f 0xF0", "\xc4\x9f\xf0"},
      {"0x0", std::string(1, '\0')},
      {"file:///tmp/0x41.png", "file:///tmp/0x41.png"},
      {"0x66 file", "0x66 file"},
      {"0x666", "0x666"},
      {"0x", "0x"},
      {"", ""},
      {"   ", "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(selection_bytes(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace lumastra
