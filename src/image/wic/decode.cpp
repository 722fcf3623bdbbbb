/*
 * Decodes one image file through WIC into upright RGBA pixels. decode_file opens a decoder on the
 * file, picks a frame (the widest directory entry for an ICO, frame 0 otherwise), and passes it to
 * copy_pixels, which converts it to 32-bit BGRA and reorders the channels to RGBA. The result is
 * then turned by the orientation read from the same frame's metadata. Every failing WIC call goes
 * through check, so the caller gets a runtime_error carrying the file's UTF-8 name.
 */
#include "image/wic/decode.hpp"

#include <propvarutil.h>

#include "base/utf8_path.hpp"
#include "image/detail/file_bytes.hpp"
#include "image/detail/ico_directory.hpp"
#include "image/detail/limits.hpp"
#include "image/orientation.hpp"
#include "image/wic/session.hpp"

namespace lumastra::image::wic {
namespace {

// An ICO's entries are its frames, in the order of its directory.
UINT chosen_ico_frame(const std::filesystem::path& path) {
  // The file's bytes are read here apart from WIC's decoder to find the widest entry; when no
  // entry is found, frame 0 is used.
  const std::optional<detail::IcoEntryPlace> entry = detail::widest_ico_entry(detail::read_file(path));
  return entry ? static_cast<UINT>(entry->index) : 0;
}

int orientation_of(IWICBitmapFrameDecode& frame) {
  ComPtr<IWICMetadataQueryReader> reader;
  // A missing metadata reader, a missing tag or a tag of another type all give 1, the EXIF value
  // that leaves the image as it is.
  if (FAILED(frame.GetMetadataQueryReader(&reader))) return 1;
  PROPVARIANT value;
  ::PropVariantInit(&value);
  int orientation = 1;
  if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) &&
      value.vt == VT_UI2) {
    orientation = value.uiVal;
  }
  ::PropVariantClear(&value);
  return orientation;
}

Rgba copy_pixels(IWICBitmapSource& source, const std::string& name) {
  ComPtr<IWICFormatConverter> converter;
  check(factory().CreateFormatConverter(&converter), name);
  check(converter->Initialize(&source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        name);
  UINT width = 0;
  UINT height = 0;
  check(converter->GetSize(&width, &height), name);
  detail::check_declared_size(name, width, height);
  Rgba image{static_cast<int>(width), static_cast<int>(height),
             std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  check(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.pixels.size()),
                              image.pixels.data()),
        name);
  // WIC delivers B,G,R,A; swapping bytes 0 and 2 of each pixel gives R,G,B,A, e.g. a blue pixel
  // 255,0,0,255 becomes 0,0,255,255.
  for (std::size_t at = 0; at < image.pixels.size(); at += 4) {
    std::swap(image.pixels[at], image.pixels[at + 2]);
  }
  check_shape(image);
  return image;
}

}  // namespace

Rgba decode_file(const std::filesystem::path& path) {
  const std::string name = platform::utf8_of(path);
  ComPtr<IWICBitmapDecoder> decoder;
  check(factory().CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, &decoder),
        name);
  GUID format{};
  check(decoder->GetContainerFormat(&format), name);
  const UINT index = IsEqualGUID(format, GUID_ContainerFormatIco) ? chosen_ico_frame(path) : 0;
  ComPtr<IWICBitmapFrameDecode> frame;
  check(decoder->GetFrame(index, &frame), name);
  return oriented(copy_pixels(*frame.Get(), name), orientation_of(*frame.Get()));
}

}  // namespace lumastra::image::wic
