#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumastra::platform {

// A toolkit window made a target for files dropped from other programs by the system's own drag
// and drop; it stays one while this lives.
class NativeFileDrop {
 public:
  virtual ~NativeFileDrop() = default;
};

// Makes the window whose toolkit id is `window_id` (`winfo id`), and every window inside it, a
// target for dropped files. Each drop calls `on_drop` on the window's thread with the dropped
// paths in UTF-8, in the order the source gave them, while the source waits for the answer.
// Empty where the system's drag and drop does not reach toolkit windows (X11, where the
// toolkit's extension serves); throws std::runtime_error when the window cannot take drops.
std::unique_ptr<NativeFileDrop> accept_native_file_drops(const std::string& window_id,
                                                        std::function<void(std::vector<std::string>)> on_drop);

}  // namespace lumastra::platform
