// An ICO file of any bytes: the entry picked to open is one the file's directory holds.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "image/detail/ico_directory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<lumastra::image::detail::IcoEntryPlace> entry =
      lumastra::image::detail::widest_ico_entry(bytes);
  if (!entry) return 0;
  const std::size_t count = data[4] | data[5] << 8;
  if (entry->index < 0 || static_cast<std::size_t>(entry->index) >= count || size < 6 + 16 * count) std::abort();
  return 0;
}
