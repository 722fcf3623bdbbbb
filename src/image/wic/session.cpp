/*
 * Gives each thread its own WIC imaging factory and turns failing HRESULTs into exceptions.
 * factory keeps a thread_local Session, which starts COM when it is constructed, and creates the
 * factory lazily on the first call. check calls describe, which asks the system for the result's
 * message text, converts it to UTF-8 and trims trailing line breaks, spaces and dots.
 */
#include "image/wic/session.hpp"

#include <cstdio>
#include <stdexcept>

namespace lumastra::image::wic {
namespace {

std::string describe(HRESULT result) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    message.resize(static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size,
                          nullptr, nullptr);
  }
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // When the system has no text for the code, the message is its hex value, e.g. 0x80070002 gives
  // "error 0x80070002".
  if (message.empty()) {
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(result));
    message = code;
  }
  return message;
}

// COM for this thread, released when the thread ends. A thread whose COM was already started
// in another mode keeps it: the imaging objects work in either.
struct Session {
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComPtr<IWICImagingFactory> imaging;
  ~Session() {
    // The factory is released before CoUninitialize so that no COM object outlives COM on this
    // thread; only a successful CoInitializeEx is balanced.
    imaging.Reset();
    if (SUCCEEDED(com)) ::CoUninitialize();
  }
};

}  // namespace

IWICImagingFactory& factory() {
  thread_local Session session;
  if (!session.imaging) {
    check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(&session.imaging)),
          "cannot start the imaging component");
  }
  return *session.imaging.Get();
}

void check(HRESULT result, const std::string& what) {
  if (FAILED(result)) throw std::runtime_error(what + ": " + describe(result));
}

}  // namespace lumastra::image::wic
