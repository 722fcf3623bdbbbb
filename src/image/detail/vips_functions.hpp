#pragma once

#include <filesystem>

#include "base/rgba.hpp"

namespace lumastra::image::detail {

// What the module lumastra_image_vips hands out: every operation that needs libvips. The
// program forwards the functions of open.hpp to it, so that libvips and its many libraries
// load with the first image rather than with the program.
struct VipsFunctions {
  Rgba (*thumbnail_file)(const std::filesystem::path& path, int max_width, int max_height);
  Rgba (*resize_exact)(const std::filesystem::path& path, int width, int height);
  Rgba (*load_rgba)(const std::filesystem::path& path);
};

inline constexpr char kVipsEntryPoint[] = "lumastra_image_vips_functions";

}  // namespace lumastra::image::detail

// The module's bodies of open.hpp's functions, under a name of their own: the program's
// functions of those names forward to these.
namespace lumastra::image::vips_module {

Rgba thumbnail_file(const std::filesystem::path& path, int max_width, int max_height);
Rgba resize_exact(const std::filesystem::path& path, int width, int height);
Rgba load_rgba(const std::filesystem::path& path);

}  // namespace lumastra::image::vips_module

// The module's one entry point.
extern "C" const lumastra::image::detail::VipsFunctions* lumastra_image_vips_functions();
