#include "capture/screenshot_file.hpp"

#include "platform/files.hpp"

namespace lumastra {

std::filesystem::path claim_screenshot_file(const std::filesystem::path& folder, const LocalTime& time) {
  const std::string stem = "screenshot_" + name_stamp(time, StampPrecision::seconds);
  for (int number = 1;; ++number) {
    const std::string suffix = number == 1 ? "" : "_" + std::to_string(number);
    const std::filesystem::path candidate = folder / (stem + suffix + ".png");
    // Exclusive creation decides between two captures racing for the same name.
    if (platform::create_new_file(candidate)) return candidate;
  }
}

}  // namespace lumastra
