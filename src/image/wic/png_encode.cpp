/*
 * Encodes RGBA images as PNG bytes with WIC, or writes them to a file. encode builds an encoder
 * over a growable memory stream and creates one frame with its option bag, asking for the SUB
 * filter when requested. It then sets the size and pixel format and writes the pixels that to_bgr
 * reorders to BGR or BGRA. Finally it commits the frame and then the encoder, and copies the
 * stream's memory out. encode_png keeps alpha; the screenshot variants drop it and ask for the SUB
 * filter.
 */
#include <objidl.h>

#include "image/detail/file_bytes.hpp"
#include "image/png.hpp"
#include "image/wic/session.hpp"

namespace lumastra::image {
namespace {

using wic::check;
using wic::ComPtr;

// Asks the PNG encoder for the SUB filter, which suits screen content; an encoder that does
// not know the option keeps its own choice.
void prefer_sub_filter(IPropertyBag2& options) {
  PROPBAG2 option{};
  option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_UI1;
  value.bVal = WICPngFilterSub;
  options.Write(1, &option, &value);
}

// WIC takes blue first; `channels` is 4 with alpha, 3 without.
std::vector<std::uint8_t> to_bgr(const Rgba& image, int channels) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height * channels);
  const std::uint8_t* in = image.pixels.data();
  // The loop steps by output pixel and moves the input four bytes each time; with channels 3, a
  // 2x1 image reads 8 input bytes and writes 6.
  for (std::uint8_t* pixel = out.data(); pixel != out.data() + out.size(); pixel += channels, in += 4) {
    pixel[0] = in[2];
    pixel[1] = in[1];
    pixel[2] = in[0];
    if (channels == 4) pixel[3] = in[3];
  }
  return out;
}

std::vector<std::uint8_t> stream_bytes(IStream& stream) {
  STATSTG status{};
  check(stream.Stat(&status, STATFLAG_NONAME), "PNG stream");
  HGLOBAL memory = nullptr;
  check(::GetHGlobalFromStream(&stream, &memory), "PNG stream");
  const auto* bytes = static_cast<const std::uint8_t*>(::GlobalLock(memory));
  // Stat's cbSize, not the memory block's size, bounds the copy, so only the bytes written to the
  // stream are taken.
  std::vector<std::uint8_t> out(bytes, bytes + status.cbSize.QuadPart);
  ::GlobalUnlock(memory);
  return out;
}

std::vector<std::uint8_t> encode(const Rgba& image, bool with_alpha, bool for_screen) {
  check_shape(image);
  const std::string what = "cannot encode PNG";
  ComPtr<IStream> stream;
  // TRUE makes the stream free its HGLOBAL when released, so the bytes must be copied out before
  // stream leaves scope.
  check(::CreateStreamOnHGlobal(nullptr, TRUE, &stream), what);
  ComPtr<IWICBitmapEncoder> encoder;
  check(wic::factory().CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), what);
  check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), what);
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  check(encoder->CreateNewFrame(&frame, &options), what);
  if (for_screen && options) prefer_sub_filter(*options.Get());
  check(frame->Initialize(options.Get()), what);
  const auto width = static_cast<UINT>(image.width);
  const auto height = static_cast<UINT>(image.height);
  check(frame->SetSize(width, height), what);
  WICPixelFormatGUID format = with_alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  check(frame->SetPixelFormat(&format), what);
  const int channels = with_alpha ? 4 : 3;
  std::vector<std::uint8_t> pixels = to_bgr(image, channels);
  check(frame->WritePixels(height, width * static_cast<UINT>(channels),
                           static_cast<UINT>(pixels.size()), pixels.data()),
        what);
  // The frame is committed before the encoder; only after both does the stream hold the complete
  // PNG.
  check(frame->Commit(), what);
  check(encoder->Commit(), what);
  return stream_bytes(*stream.Get());
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Rgba& image) { return encode(image, true, false); }

std::vector<std::uint8_t> encode_screenshot_png(const Rgba& image) { return encode(image, false, true); }

void write_screenshot_png(const std::filesystem::path& path, const Rgba& image) {
  detail::replace_file(path, encode_screenshot_png(image));
}

}  // namespace lumastra::image
