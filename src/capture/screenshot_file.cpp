#include "capture/screenshot_file.hpp"

#include <string_view>

#include "platform/files.hpp"

namespace lumastra {

std::filesystem::path save_screenshot_file(const std::filesystem::path& folder, const LocalTime& time,
                                           const std::vector<std::uint8_t>& png) {
  const std::string stem = "screenshot_" + name_stamp(time, StampPrecision::seconds);
  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  for (int number = 1;; ++number) {
    const std::string suffix = number == 1 ? "" : "_" + std::to_string(number);
    const std::filesystem::path candidate = folder / (stem + suffix + ".png");
    // Exclusive creation decides between two captures racing for the same name.
    if (platform::create_new_file(candidate, bytes)) return candidate;
  }
}

}  // namespace lumastra
