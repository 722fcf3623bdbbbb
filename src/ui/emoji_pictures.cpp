/*
 * Gives the toolkit emoji pictures read from PNG files named by code point in hex. Each picture is
 * scaled to the size asked for and cached per code point and size, so each pair is loaded at most
 * once.
 */
#include "ui/emoji_pictures.hpp"

#include <charconv>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "image/open.hpp"
#include "image/resample.hpp"
#include "log/log.hpp"
#include "tk/interp.hpp"
#include "ui/photo.hpp"

namespace lumastra {
namespace {

std::filesystem::path picture_path(const std::filesystem::path& folder, char32_t code_point) {
  char hex[8] = {};
  // std::to_chars in base 16 writes lowercase digits with no leading zeros, so code point 0x1F600
  // becomes "1f600.png".
  const auto end = std::to_chars(std::begin(hex), std::end(hex), static_cast<unsigned long>(code_point), 16).ptr;
  return folder / (std::string(hex, end) + ".png");
}

}  // namespace

void draw_emoji_from(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  // Each picture at each size is made once; a failed one stays empty. Tk keeps views of them.
  auto made = std::make_shared<std::map<std::pair<char32_t, int>, image::Rgba>>();
  tk::draw_emoji_as_pictures([folder, made](char32_t code_point, int size) {
    // try_emplace stores an empty picture on the first request, so a load that fails is remembered
    // and never retried; the empty picture is what the callback hands back.
    auto [entry, fresh] = made->try_emplace({code_point, size});
    if (fresh) {
      try {
        entry->second = image::lanczos_resize(image::load_rgba(picture_path(folder, code_point)), size, size);
      } catch (const std::exception& failure) {
        log_report(failure, "emoji picture");
      }
    }
    return photo_pixels(entry->second);
  });
}

}  // namespace lumastra
