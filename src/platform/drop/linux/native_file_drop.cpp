#include "platform/drop/native_file_drop.hpp"

namespace lumastra::platform {

// X11 has no drop of its own: a drop is the XDND exchange, which the toolkit's extension speaks.
std::unique_ptr<NativeFileDrop> accept_native_file_drops(const std::string&,
                                                        std::function<void(std::vector<std::string>)>) {
  return nullptr;
}

}  // namespace lumastra::platform
