#pragma once

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>

namespace lumastra::image::wic {

using Microsoft::WRL::ComPtr;

// The imaging factory of the calling thread; COM starts on the thread with its first call.
IWICImagingFactory& factory();

// Throws std::runtime_error with `what` and the system's reason unless `result` succeeded.
void check(HRESULT result, const std::string& what);

}  // namespace lumastra::image::wic
