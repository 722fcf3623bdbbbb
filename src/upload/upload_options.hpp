#pragma once

#include <chrono>

namespace lumastra {

struct UploadOptions {
  // The exchange fails after this long without a byte moving, in connecting or waiting for
  // the reply; an upload that keeps moving is never cut off.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
};

}  // namespace lumastra
