// What a drop hands over: the same bytes as Tk's drop text, as a list of lines, and as the
// selection text of a text/uri-list.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/drop_data.hpp"
#include "ui/uri_list.hpp"

namespace {

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    result.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::size_t total_size(const std::vector<std::string>& items) {
  std::size_t total = 0;
  for (const std::string& item : items) total += item.size();
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Splitting and unquoting only ever remove bytes.
  const std::vector<std::string> from_text = lumastra::drop_items(text);
  if (from_text.empty() || total_size(from_text) > text.size()) std::abort();
  const bool brace_form = text.size() >= 2 && text.front() == '{' && text.back() == '}';
  if (!brace_form && from_text.size() != 1) std::abort();

  const std::vector<std::string> list = lines(text);
  if (lumastra::drop_items(list).size() != list.size()) std::abort();

  const std::string bytes = lumastra::selection_bytes(text);
  if (bytes.size() > text.size()) std::abort();
  // One path at most per line; a decoded path is never longer than its line.
  for (const std::string_view uris : {std::string_view(text), std::string_view(bytes)}) {
    const std::vector<std::string> paths = lumastra::paths_of_uri_list(uris);
    if (paths.size() > lines(uris).size() || total_size(paths) > uris.size()) std::abort();
  }
  return 0;
}
