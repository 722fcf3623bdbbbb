#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sync/mutex.hpp"
#include "upload/naming.hpp"

namespace lumastra {

// The screenshot files of one run, saved from any thread.
class ScreenshotFiles {
 public:
  // The name the next capture will be saved under, before its picture exists, so that the
  // upload can open its connection meanwhile: "screenshot_{stamp}.png" in `folder`, or "_2",
  // "_3"... before ".png" when any entry of the folder already holds that name: a failed
  // capture's only copy, or a file still being uploaded, is never overwritten. Nor is a name
  // handed out twice in a run, even once its file went after a successful upload: the host keeps
  // that upload under the name, and a second capture sent under it would replace it there.
  std::filesystem::path reserve(const std::filesystem::path& folder, const LocalTime& time) EXCLUDES(mutex_);
  // Writes a reserved name; throws when something took the name meanwhile. The file appears only
  // whole and is readable by the user alone (captures show private text); a failed write leaves
  // nothing behind.
  static void write(const std::filesystem::path& file, const std::vector<std::uint8_t>& png);

 private:
  sync::Mutex mutex_;
  std::string last_stem_ GUARDED_BY(mutex_);
  int last_number_ GUARDED_BY(mutex_) = 0;
};

}  // namespace lumastra
