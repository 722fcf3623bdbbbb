/*
 * Gives the global hotkey and screen capture facilities bodies that always throw
 * std::runtime_error, so any caller meets a plain exception instead.
 */
#include "platform/windows/unavailable_facilities.hpp"

#include <stdexcept>

namespace lumastra::platform {

void UnavailableHotkey::listen_print_screen(std::function<void()>) {
  throw std::runtime_error("the global hotkey is not available on Windows yet");
}

image::Rgba UnavailableScreenCapture::capture() {
  throw std::runtime_error("screen capture is not available on Windows yet");
}

}  // namespace lumastra::platform
