#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace lumastra::platform {

// The program keeps text in UTF-8; Windows takes and gives UTF-16 at every "…W" function.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide_text);

// The system's description of a Win32 error code (GetLastError) in UTF-8, on one line. `module`
// names the library whose message table holds the code, such as winhttp.dll.
std::string system_message(DWORD error, HMODULE module = nullptr);

}  // namespace lumastra::platform
