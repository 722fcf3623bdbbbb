#include "platform/drop/native_file_drop.hpp"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdint>
#include <stdexcept>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

using DropHandler = std::function<void(std::vector<std::string>)>;

// Explorer and wine's bridge from XDND offer dropped files as a CF_HDROP list of UTF-16 paths.
FORMATETC file_list_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

bool offers_files(IDataObject* data) {
  FORMATETC format = file_list_format();
  return data != nullptr && data->QueryGetData(&format) == S_OK;
}

std::vector<std::string> dropped_paths(IDataObject* data) {
  FORMATETC format = file_list_format();
  STGMEDIUM medium{};
  if (data == nullptr || data->GetData(&format, &medium) != S_OK) return {};
  const auto list = static_cast<HDROP>(medium.hGlobal);
  std::vector<std::string> paths;
  const UINT count = ::DragQueryFileW(list, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(::DragQueryFileW(list, i, nullptr, 0), L'\0');
    ::DragQueryFileW(list, i, path.data(), static_cast<UINT>(path.size() + 1));
    paths.push_back(utf8(path));
  }
  ::ReleaseStgMedium(&medium);
  return paths;
}

// OLE finds the registered window under the pointer, or the nearest registered parent, so the
// toolkit's child windows (one per widget) need no registration of their own.
class FileDropTarget final : public IDropTarget {
 public:
  explicit FileDropTarget(DropHandler on_drop) : on_drop_(std::move(on_drop)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IDropTarget) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    accepts_ = offers_files(data);
    return answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return answer(effect); }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    std::vector<std::string> paths = dropped_paths(data);
    accepts_ = !paths.empty();
    if (accepts_) on_drop_(std::move(paths));
    return answer(effect);
  }

 private:
  ~FileDropTarget() = default;

  HRESULT answer(DWORD* effect) const {
    if (effect != nullptr) *effect = accepts_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }

  ULONG references_ = 1;  // OLE calls it on the window's thread only
  DropHandler on_drop_;
  bool accepts_ = false;
};

class OleFileDrop final : public NativeFileDrop {
 public:
  OleFileDrop(HWND window, FileDropTarget* target) : window_(window), target_(target) {}
  OleFileDrop(const OleFileDrop&) = delete;
  OleFileDrop& operator=(const OleFileDrop&) = delete;
  // A window already destroyed has no registration left to revoke.
  ~OleFileDrop() override {
    ::RevokeDragDrop(window_);
    target_->Release();
  }

 private:
  HWND window_;
  FileDropTarget* target_;
};

}  // namespace

std::unique_ptr<NativeFileDrop> accept_native_file_drops(const std::string& window_id, DropHandler on_drop) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(window_id, nullptr, 16)));
  // Drops reach a thread that has OLE; this is the toolkit's thread, which never leaves it.
  if (const HRESULT ole = ::OleInitialize(nullptr); FAILED(ole))
    throw std::runtime_error("OLE başlatılamadı: " + system_message(static_cast<DWORD>(ole)));
  auto* target = new FileDropTarget(std::move(on_drop));
  if (const HRESULT registered = ::RegisterDragDrop(window, target); registered != S_OK) {
    target->Release();
    throw std::runtime_error("Pencere bırakma hedefi yapılamadı: " + system_message(static_cast<DWORD>(registered)));
  }
  return std::make_unique<OleFileDrop>(window, target);
}

}  // namespace lumastra::platform
