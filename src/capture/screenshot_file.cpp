/*
 * Chooses and writes screenshot files. reserve names a new PNG from the local time to the second
 * and numbers captures taken in the same second. write stores the bytes only under a name that is
 * still free.
 */
#include "capture/screenshot_file.hpp"

#include <string_view>

#include "base/files.hpp"

namespace lumastra {
namespace {

std::filesystem::path numbered(const std::filesystem::path& folder, const std::string& stem, int number) {
  const std::string suffix = number == 1 ? "" : "_" + std::to_string(number);
  return folder / (stem + suffix + ".png");
}

std::string_view as_bytes(const std::vector<std::uint8_t>& png) {
  return {reinterpret_cast<const char*>(png.data()), png.size()};
}

}  // namespace

std::filesystem::path ScreenshotFiles::reserve(const std::filesystem::path& folder, const LocalTime& time) {
  const std::string stem = "screenshot_" + name_stamp(time, StampPrecision::seconds);
  sync::Lock lock(mutex_);
  // Under the lock, a second capture in the same second starts past the last number handed out,
  // even before that file exists. With stem X already given 1, the next capture gets X_2.
  int number = stem == last_stem_ ? last_number_ + 1 : 1;
  // A dangling link holds its name too: the exclusive write would refuse it.
  while (std::filesystem::exists(std::filesystem::symlink_status(numbered(folder, stem, number)))) ++number;
  last_stem_ = stem;
  last_number_ = number;
  return numbered(folder, stem, number);
}

void ScreenshotFiles::write(const std::filesystem::path& file, const std::vector<std::uint8_t>& png) {
  if (!platform::create_new_file(file, as_bytes(png)))
    throw std::filesystem::filesystem_error("cannot save the screenshot", file,
                                            std::make_error_code(std::errc::file_exists));
}

}  // namespace lumastra
