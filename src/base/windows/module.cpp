#include "base/module.hpp"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace lumastra::platform {

// The Windows halves of the modules (WinHTTP, WIC) are system libraries that cost little at
// start, so they are linked into the executable, which exports their entry points.
void* module_entry(const std::filesystem::path&, const char* entry_point) {
  const FARPROC entry = ::GetProcAddress(::GetModuleHandleW(nullptr), entry_point);
  if (entry == nullptr) throw std::runtime_error(std::string("no entry point ") + entry_point);
  return reinterpret_cast<void*>(entry);
}

}  // namespace lumastra::platform
