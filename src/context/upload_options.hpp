#pragma once

#include <chrono>

namespace lumastra {

struct UploadOptions {
  // The exchange fails after this long without a byte moving, in connecting or waiting for
  // the reply; an upload that keeps moving is never cut off.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
  // A host that keeps trickling bytes is cut off after this long plus the file's time at
  // 64 KB/s (http::kSlowestRate): the whole exchange never takes longer.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(60)};
};

}  // namespace lumastra
