#include "image/detail/vips_session.hpp"

#include <memory>

namespace lumastra::image::detail {
namespace {

// Failures reach the caller as exceptions; libvips' own warnings would only clutter the console.
void drop_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void start_vips() {
  if (VIPS_INIT("lumastra") != 0) {
    std::string reason = vips_error_buffer();
    vips_error_clear();
    throw std::runtime_error("libvips could not start: " + reason);
  }
  // The same file name is opened again after the file changed (a new logo, a rewritten icon):
  // the operation cache would hand back the old pixels.
  vips_cache_set_max(0);
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, drop_warning, nullptr);
}

locale_t c_utf8_locale() {
  static const locale_t locale = [] {
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
    return utf8 != locale_t{} ? utf8 : newlocale(LC_ALL_MASK, "C", locale_t{});
  }();
  return locale;
}

std::mutex& vips_mutex() {
  static std::once_flag started;
  static std::mutex mutex;
  std::call_once(started, start_vips);
  return mutex;
}

}  // namespace

// The locale comes first: libvips starts under it.
VipsLock::VipsLock() : locale_(c_utf8_locale()), lock_(vips_mutex()) {}

std::string take_vips_error(const vips::VError& error) {
  vips_error_clear();
  std::string text = error.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
    text.replace(at, 1, "; ");
  }
  return text.empty() ? "image operation failed" : text;
}

Rgba to_rgba(vips::VImage image) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR ||
      image.bands() < 3) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.bands() == 3) {
    image = image.bandjoin_const({255});
  } else if (image.bands() > 4) {
    image = image.extract_band(0, vips::VImage::option()->set("n", 4));
  }
  image = image.cast(VIPS_FORMAT_UCHAR);

  std::size_t size = 0;
  const std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), g_free);
  const auto* bytes = static_cast<const std::uint8_t*>(memory.get());
  return Rgba{image.width(), image.height(), std::vector<std::uint8_t>(bytes, bytes + size)};
}

}  // namespace lumastra::image::detail
