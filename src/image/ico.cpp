/*
 * Builds an ICO file from one source image, which is decoded once and then resized and PNG-encoded
 * once for each requested size.
 */
#include "image/ico.hpp"

#include "image/detail/file_bytes.hpp"
#include "image/detail/ico_directory.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "image/resample.hpp"

namespace lumastra::image {

// The source is decoded once for every size.
void save_ico(const std::filesystem::path& source, const std::filesystem::path& ico,
              const std::vector<int>& sizes) {
  const Rgba picture = load_rgba(source);
  std::vector<detail::IcoEntry> entries;
  // Entries keep the order of sizes, and all of them exist before anything is written.
  for (const int size : sizes) entries.push_back({size, encode_png(lanczos_resize(picture, size, size))});
  detail::replace_file(ico, detail::ico_container(entries));
}

}  // namespace lumastra::image
