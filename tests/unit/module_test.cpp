/*
 * Tests for the dynamic module loader. module_entry must carry the system loader's error text
 * naming the missing library or entry point. A failed module_table load must throw on every
 * attempt, and a successful one must return the same table each time.
 */
#include "base/module.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "image/detail/vips_functions.hpp"

namespace lumastra::platform {
namespace {

// The system loader's reason reaches the caller, naming what was missing.
TEST(Module, FailsWithTheLoadersReason) {
  struct Case {
    const char* module;
    const char* entry_point;
    const char* named;
  };
  const Case cases[] = {
      {"/nonexistent/liblumastra_absent.so", image::detail::kVipsEntryPoint, "liblumastra_absent.so"},
      {LUMASTRA_IMAGE_VIPS_MODULE, "lumastra_absent_entry", "lumastra_absent_entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    try {
      module_entry(c.module, c.entry_point);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
  }
}

// Both attempts must throw, so a failure is never kept and returned as a loaded table.
TEST(Module, TriesAgainAfterAFailedLoad) {
  struct Absent {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(module_table<Absent>("/nonexistent/liblumastra_absent.so", "entry"),
                 std::runtime_error);
  }
}

TEST(Module, LoadsTheTableOnce) {
  const auto load = [] {
    return &module_table<image::detail::VipsFunctions>(LUMASTRA_IMAGE_VIPS_MODULE, image::detail::kVipsEntryPoint);
  };
  const image::detail::VipsFunctions* first = load();
  EXPECT_NE(first->thumbnail_file, nullptr);
  // A second load returns the same address, showing the table is loaded once and then reused.
  EXPECT_EQ(load(), first);
}

}  // namespace
}  // namespace lumastra::platform
