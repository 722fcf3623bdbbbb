#include "platform/instance/windows/mutex_single_instance.hpp"

#include <chrono>
#include <future>
#include <utility>

#include "base/console.hpp"
#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

// The running program serves a second after its start; a slow start may take longer.
constexpr auto kActivateTimeout = std::chrono::seconds(5);
constexpr auto kRetryInterval = std::chrono::milliseconds(100);

struct WindowState {
  UINT activate_message;
  std::function<void()> on_activate;
};

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  const auto* state = reinterpret_cast<const WindowState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state != nullptr && message == state->activate_message) {
    try {
      state->on_activate();
    } catch (const std::exception& e) {
      write_console(stderr, std::string("A later start did not show the main window: ") + e.what() + "\n");
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

MutexSingleInstance::MutexSingleInstance(std::wstring name)
    : name_(std::move(name)),
      window_class_(name_ + L".SingleInstance"),
      activate_message_(::RegisterWindowMessageW((name_ + L".Activate").c_str())) {}

MutexSingleInstance::~MutexSingleInstance() {
  if (window_thread_.joinable()) {
    ::PostThreadMessageW(window_thread_id_, WM_QUIT, 0, 0);
    window_thread_.join();
  }
  if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

// "Local\": one program per user session, as Windows counts sessions.
bool MutexSingleInstance::take_mutex() {
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + name_ + L".Session").c_str());
  if (mutex == nullptr) throw std::runtime_error(system_message(::GetLastError()));
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
  return true;
}

// Lets the owner take the foreground, which Windows gives only to the process the user just
// started: this one.
bool MutexSingleInstance::activate_owner() const {
  const HWND owner = ::FindWindowW(window_class_.c_str(), nullptr);
  if (owner == nullptr) return false;
  DWORD owner_process = 0;
  ::GetWindowThreadProcessId(owner, &owner_process);
  ::AllowSetForegroundWindow(owner_process);
  return ::PostMessageW(owner, activate_message_, 0, 0) != FALSE;
}

// An owner that has not yet opened its window, or is ending, is asked again until it answers
// or its mutex is free.
bool MutexSingleInstance::claim() {
  try {
    const auto deadline = std::chrono::steady_clock::now() + kActivateTimeout;
    for (;;) {
      if (take_mutex()) return true;
      if (activate_owner()) return false;
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(kRetryInterval);
    }
    write_console(stderr, "Lumastra runs already but did not show its window\n");
    return false;
  } catch (const std::exception& e) {
    write_console(stderr, std::string("Lumastra cannot tell whether it runs already: ") + e.what() + "\n");
    return true;
  }
}

void MutexSingleInstance::serve(std::function<void()> on_activate) {
  if (mutex_ == nullptr || window_thread_.joinable()) return;
  std::promise<DWORD> started;
  std::future<DWORD> thread_id = started.get_future();
  window_thread_ = std::thread([this, on_activate = std::move(on_activate), started = std::move(started)]() mutable {
    // The thread's message queue exists before the destructor can post WM_QUIT to it.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    started.set_value(::GetCurrentThreadId());
    run_window(std::move(on_activate));
  });
  window_thread_id_ = thread_id.get();
}

// A hidden top-level window (a message-only one cannot be found by class), with its loop.
void MutexSingleInstance::run_window(std::function<void()> on_activate) {
  WindowState state{activate_message_, std::move(on_activate)};
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = window_class_.c_str();
  ::RegisterClassW(&window_class);
  const HWND window = ::CreateWindowExW(0, window_class_.c_str(), window_class_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, &state);
  if (window == nullptr) {
    write_console(stderr, "A later start cannot reach this program: " + system_message(::GetLastError()) + "\n");
    return;
  }
  // Windows lets a program below the foreground post to it only when told.
  ::ChangeWindowMessageFilterEx(window, activate_message_, MSGFLT_ALLOW, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  ::DestroyWindow(window);
}

}  // namespace lumastra::platform
