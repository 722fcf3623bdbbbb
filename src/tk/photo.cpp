/*
 * Turns RGBA pixel buffers into Tk photo images. create_photo picks a fresh name, fills it through
 * put_photo and records the name in `created` for later deletion; put_photo checks the buffer's
 * size, creates an empty photo by command, then copies the pixels in through Tk's photo API.
 */
#include <climits>
#include <cstddef>
#include <iterator>
#include <string>

#include "tk/core.hpp"
#include "tk/error.hpp"

namespace lumastra::tk::detail {

std::string InterpCore::create_photo(const RgbaPixels& pixels, Owned& created) {
  std::string name = unique_name("lumastra_photo");
  put_photo(name, pixels);
  created.images.push_back(name);
  return name;
}

void InterpCore::put_photo(const std::string& name, const RgbaPixels& pixels) {
  const auto width = static_cast<std::size_t>(pixels.width > 0 ? pixels.width : 0);
  const auto height = static_cast<std::size_t>(pixels.height > 0 ? pixels.height : 0);
  // The pitch is an int, hence the width * 4 limit. A 3x2 image needs exactly 3 * 2 * 4 = 24
  // bytes; zero or negative sizes are refused.
  if (width == 0 || height == 0 || width * 4 > INT_MAX ||
      pixels.bytes.size() != width * height * 4) {
    throw Error("RGBA pixels of " + std::to_string(pixels.width) + "x" +
                std::to_string(pixels.height) + " need " + std::to_string(width * height * 4) +
                " bytes, got " + std::to_string(pixels.bytes.size()));
  }
  const Word words[] = {"image", "create", "photo", name};
  call(".", words, std::size(words));

  Tk_PhotoImageBlock block{};
  // Tk only reads the block; its declaration predates const.
  block.pixelPtr = const_cast<unsigned char*>(pixels.bytes.data());
  block.width = pixels.width;
  block.height = pixels.height;
  block.pitch = pixels.width * 4;
  block.pixelSize = 4;
  // Offsets 0 to 3 read each pixel's bytes as red, green, blue, alpha.
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  Tk_PhotoHandle photo = Tk_FindPhoto(interp_, name.c_str());
  if (photo == nullptr || Tk_PhotoPutBlock(interp_, photo, &block, 0, 0, pixels.width,
                                           pixels.height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    const std::string reason = text_of(Tcl_GetObjResult(interp_));
    // Deletes the empty photo just created, so no unfilled image stays under the name.
    Tk_DeleteImage(interp_, name.c_str());
    throw Error("cannot fill photo image: " + reason);
  }
}

}  // namespace lumastra::tk::detail
