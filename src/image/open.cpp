#include <optional>
#include <stdexcept>
#include <string>

#include "image/detail/decode_budget.hpp"
#include "image/detail/file_bytes.hpp"
#include "image/detail/ico_directory.hpp"
#include "image/detail/limits.hpp"
#include "image/detail/vips_functions.hpp"
#include "image/detail/vips_session.hpp"

namespace lumastra::image::vips_module {
namespace {

using vips::VImage;

enum class Budget { none, preview };

detail::DecodeShape shape_of(const VImage& header) {
  const auto has = [&](const char* field) { return header.get_typeof(field) != 0; };
  detail::DecodeShape shape;
  shape.loader = has("vips-loader") ? header.get_string("vips-loader") : "";
  shape.width = static_cast<std::uint64_t>(header.width());
  shape.height = static_cast<std::uint64_t>(header.height());
  shape.bands = header.bands();
  shape.bytes_per_sample = static_cast<int>(vips_format_sizeof(header.format()));
  shape.interlaced = has("interlaced") && header.get_int("interlaced") != 0;
  shape.chroma_halved = has("jpeg-chroma-subsample") && std::string(header.get_string("jpeg-chroma-subsample")) != "4:4:4";
  shape.pages = has("n-pages") ? header.get_int("n-pages") : 1;
  return shape;
}

// The file is read once first, bounded (a pipe or a device in its place is refused), and its
// header checked, so that a declared size too large to decode is refused before a decoder
// allocates for it. libvips reads a trailing "[...]" of a file name as load options, so such a
// name is decoded from those bytes, where nothing is parsed; so is an ICO, whose best entry is
// chosen by a load option. A preview is refused, from the header, when decoding it would take
// more than its budget.
template <class FromFile, class FromMemory>
Rgba open_with(const std::filesystem::path& path, Budget budget, FromFile from_file, FromMemory from_memory) {
  const std::string name = path.string();
  const std::string bytes = detail::read_file(path);
  const std::optional<detail::IcoEntryPlace> entry = detail::widest_ico_entry(bytes);
  return detail::with_vips([&] {
    try {
      const std::string options = entry ? "page=" + std::to_string(entry->index) : "";
      const VImage header = VImage::new_from_buffer(bytes.data(), bytes.size(), options.c_str());
      detail::check_declared_size(name, static_cast<std::uint64_t>(header.width()),
                                  static_cast<std::uint64_t>(header.height()));
      if (budget == Budget::preview) detail::check_decode_budget(name, shape_of(header));
      if (!entry && !name.ends_with(']')) return detail::to_rgba(from_file(name));
      const detail::Blob blob(vips_blob_copy(bytes.data(), bytes.size()));
      return detail::to_rgba(from_memory(blob.get(), options));
    } catch (const vips::VError& error) {
      const std::string text = detail::take_vips_error(error);
      throw std::runtime_error(text.find(name) == std::string::npos ? name + ": " + text : text);
    }
  });
}

// A damaged file fails instead of showing a grey remainder.
vips::VOption* strict() { return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED); }

vips::VOption* sizing(int height, VipsSize size) {
  return strict()->set("height", height)->set("size", size);
}

Rgba thumbnail(const std::filesystem::path& path, int width, int height, VipsSize size) {
  detail::check_box(width, height);
  return open_with(
      path, Budget::preview,
      [&](const std::string& name) {
        return VImage::thumbnail(name.c_str(), width, sizing(height, size));
      },
      [&](VipsBlob* blob, const std::string& options) {
        return VImage::thumbnail_buffer(
            blob, width, sizing(height, size)->set("option_string", options.c_str()));
      });
}

}  // namespace

Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height) {
  return thumbnail(path, max_width, max_height, VIPS_SIZE_DOWN);
}

Rgba resize_exact(const std::filesystem::path& path, int width, int height) {
  return thumbnail(path, width, height, VIPS_SIZE_FORCE);
}

Rgba load_rgba(const std::filesystem::path& path) {
  return open_with(
      path, Budget::none,
      [](const std::string& name) {
        return VImage::new_from_file(name.c_str(), strict()).autorot();
      },
      [](VipsBlob* blob, const std::string& options) {
        std::size_t length = 0;
        const void* data = vips_blob_get(blob, &length);
        return VImage::new_from_buffer(data, length, options.c_str(), strict()).autorot();
      });
}

}  // namespace lumastra::image::vips_module
