#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/rgba.hpp"

namespace lumastra::image::detail {

// What the module lumastra_image_vips hands out: every operation that needs libvips. The
// program forwards the functions of open.hpp and ico.hpp to it, so that libvips and its many
// libraries load with the first image rather than with the program.
struct VipsFunctions {
  Rgba (*thumbnail_file)(const std::filesystem::path& path, int max_width, int max_height);
  Rgba (*resize_exact)(const std::filesystem::path& path, int width, int height);
  Rgba (*load_rgba)(const std::filesystem::path& path);
  void (*save_ico)(const std::filesystem::path& source, const std::filesystem::path& ico,
                   const std::vector<int>& sizes);
};

inline constexpr char kVipsEntryPoint[] = "lumastra_image_vips_functions";

}  // namespace lumastra::image::detail

// The module's one entry point.
extern "C" const lumastra::image::detail::VipsFunctions* lumastra_image_vips_functions();
