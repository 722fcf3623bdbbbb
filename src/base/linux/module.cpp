#include "base/module.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <system_error>

#include "base/process.hpp"

namespace lumastra::platform {
namespace {

[[noreturn]] void fail() {
  const char* reason = dlerror();
  throw std::runtime_error(reason != nullptr ? reason : "cannot load a module");
}

}  // namespace

std::filesystem::path built_file(const std::filesystem::path& built_at) {
  const std::filesystem::path beside = executable_path().parent_path() / built_at.filename();
  std::error_code error;
  return std::filesystem::exists(beside, error) ? beside : built_at;
}

void* module_entry(const std::filesystem::path& built_at, const char* entry_point) {
  // Bound at once, so that a missing library fails here rather than in the middle of a call.
  void* module = dlopen(built_file(built_at).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) fail();
  void* entry = dlsym(module, entry_point);
  if (entry == nullptr) fail();
  return entry;
}

}  // namespace lumastra::platform
