#include "capture/screenshot_file.hpp"

#include <string_view>

#include "platform/files.hpp"

namespace lumastra {
namespace {

std::filesystem::path numbered(const std::filesystem::path& folder, const std::string& stem, int number) {
  const std::string suffix = number == 1 ? "" : "_" + std::to_string(number);
  return folder / (stem + suffix + ".png");
}

}  // namespace

std::filesystem::path ScreenshotFiles::save(const std::filesystem::path& folder, const LocalTime& time,
                                            const std::vector<std::uint8_t>& png) {
  const std::string stem = "screenshot_" + name_stamp(time, StampPrecision::seconds);
  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  sync::Lock lock(mutex_);
  // Exclusive creation decides between two processes racing for the same name.
  for (int number = stem == last_stem_ ? last_number_ + 1 : 1;; ++number) {
    if (platform::create_new_file(numbered(folder, stem, number), bytes)) {
      last_stem_ = stem;
      last_number_ = number;
      return numbered(folder, stem, number);
    }
  }
}

}  // namespace lumastra
