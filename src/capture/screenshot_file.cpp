#include "capture/screenshot_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lumastra {

std::filesystem::path claim_screenshot_file(const std::filesystem::path& folder, const LocalTime& time) {
  const std::string stem = "screenshot_" + name_stamp(time, StampPrecision::seconds);
  for (int number = 1;; ++number) {
    const std::string suffix = number == 1 ? "" : "_" + std::to_string(number);
    const std::filesystem::path candidate = folder / (stem + suffix + ".png");
    // Exclusive creation decides between two captures racing for the same name.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST)
      throw std::system_error(errno, std::generic_category(), candidate.string());
  }
}

}  // namespace lumastra
