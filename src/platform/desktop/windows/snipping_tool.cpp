/*
 * Reads the current user's Print Screen snipping setting from the registry; a missing value, a
 * value of another type or any other failure counts as off.
 */
#include "platform/desktop/snipping_tool.hpp"

#include <windows.h>

namespace lumastra::platform {

bool snipping_tool_takes_print_screen() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Keyboard", L"PrintScreenKeyForSnippingEnabled",
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
  return status == ERROR_SUCCESS && value == 1;
}

}  // namespace lumastra::platform
