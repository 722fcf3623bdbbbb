#include "capture/screenshot_file.hpp"

#include "platform/files.hpp"

namespace lumastra {
namespace {

std::string screenshot_stem(const LocalTime& time) {
  return "screenshot_" + name_stamp(time, StampPrecision::seconds);
}

std::filesystem::path numbered(const std::filesystem::path& folder, const std::string& stem, int number) {
  const std::string suffix = number == 1 ? "" : "_" + std::to_string(number);
  return folder / (stem + suffix + ".png");
}

// The first number from `first` on whose file did not exist and now does, empty.
int claim_from(const std::filesystem::path& folder, const std::string& stem, int first) {
  // Exclusive creation decides between two captures racing for the same name.
  for (int number = first;; ++number)
    if (platform::create_new_file(numbered(folder, stem, number))) return number;
}

}  // namespace

std::filesystem::path ScreenshotFiles::claim(const std::filesystem::path& folder, const LocalTime& time) {
  const std::string stem = screenshot_stem(time);
  sync::Lock lock(mutex_);
  const int number = claim_from(folder, stem, stem == last_stem_ ? last_number_ + 1 : 1);
  last_stem_ = stem;
  last_number_ = number;
  return numbered(folder, stem, number);
}

}  // namespace lumastra
