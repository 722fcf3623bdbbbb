#pragma once

#include <filesystem>
#include <mutex>

namespace lumastra::platform {

// Loads a module built with this program (a shared object kept out of start-up for the cost of
// its libraries) and returns the address of its entry point. The module is looked for where
// built_file says. It stays loaded for the life of the process. Throws std::runtime_error with
// the system loader's reason.
void* module_entry(const std::filesystem::path& built_at, const char* entry_point);

// Where a file built with this program is: beside the running executable, else at built_at,
// where the build put it (test and benchmark programs live elsewhere in the build tree).
std::filesystem::path built_file(const std::filesystem::path& built_at);

// The table of functions that a module's one entry point hands out, loaded on the first call.
// A load that failed is tried again on the next call.
template <class Table>
const Table& module_table(const std::filesystem::path& built_at, const char* entry_point) {
  static std::once_flag loaded;
  static const Table* table = nullptr;
  std::call_once(loaded, [&] {
    table = reinterpret_cast<const Table* (*)()>(module_entry(built_at, entry_point))();
  });
  return *table;
}

}  // namespace lumastra::platform
