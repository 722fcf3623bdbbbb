/*
 * Listens for Print Screen on Windows through a low-level keyboard hook, on a thread of its own
 * that runs the message loop the hook needs. The hook procedure counts each fresh press of Print
 * made with no Shift, Control, Alt or Windows key held, under the mutex. It then wakes a second
 * thread, which calls the handler once per counted press, outside the lock. The global listening
 * pointer lets the static hook reach the object and allows one listener per process. stop, run by
 * the destructor, sets the stop flag, ends the hook loop with WM_QUIT and joins both threads.
 */
#include "platform/hotkey/windows/keyboard_hook_hotkey.hpp"

#include <atomic>
#include <stdexcept>

#include "base/windows/wide_text.hpp"

namespace lumastra::platform {
namespace {

// The hook procedure gets no context of its own; one hotkey listens per process.
std::atomic<KeyboardHookHotkey*> listening{nullptr};

bool held(int key) { return (::GetAsyncKeyState(key) & 0x8000) != 0; }

bool chord_held() {
  return held(VK_SHIFT) || held(VK_CONTROL) || held(VK_MENU) || held(VK_LWIN) || held(VK_RWIN);
}

}  // namespace

KeyboardHookHotkey::~KeyboardHookHotkey() { stop(); }

void KeyboardHookHotkey::listen_print_screen(std::function<void()> handler) {
  KeyboardHookHotkey* none = nullptr;
  // Claims the process-wide slot first, so a second listener throws before touching any state.
  if (!listening.compare_exchange_strong(none, this)) throw std::runtime_error("Print Screen is already being listened for");
  handler_ = std::move(handler);
  std::promise<void> started;
  std::future<void> hooked = started.get_future();
  // started is a local captured by reference, so the thread must set it before this function
  // returns; hooked.get() waits for exactly that.
  hook_thread_ = std::thread([this, &started] { pump_hook_messages(started); });
  try {
    hooked.get();
  } catch (...) {
    hook_thread_.join();
    listening.store(nullptr);
    throw;
  }
  handler_thread_ = std::thread([this] { call_handler_on_presses(); });
}

void KeyboardHookHotkey::pump_hook_messages(std::promise<void>& started) {
  const HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, on_key, ::GetModuleHandleW(nullptr), 0);
  if (hook == nullptr) {
    started.set_exception(std::make_exception_ptr(
        std::runtime_error("cannot hook the keyboard: " + system_message(::GetLastError()))));
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    hook_thread_id_ = ::GetCurrentThreadId();
  }
  started.set_value();
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  ::UnhookWindowsHookEx(hook);
}

// Called on the hook thread for every key of the session: it decides and returns at once.
LRESULT CALLBACK KeyboardHookHotkey::on_key(int code, WPARAM message, LPARAM data) {
  static bool print_down = false;  // hook thread only: a held key repeats its key-down
  if (code == HC_ACTION && reinterpret_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode == VK_SNAPSHOT) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (down && !print_down && !chord_held())
      if (KeyboardHookHotkey* hotkey = listening.load()) hotkey->press();
    print_down = down;
  }
  return ::CallNextHookEx(nullptr, code, message, data);
}

void KeyboardHookHotkey::press() {
  {
    const std::lock_guard lock(mutex_);
    ++presses_;
  }
  pressed_.notify_one();
}

void KeyboardHookHotkey::call_handler_on_presses() {
  std::unique_lock lock(mutex_);
  for (;;) {
    pressed_.wait(lock, [this] { return presses_ > 0 || stopping_; });
    if (stopping_) return;
    --presses_;
    lock.unlock();
    handler_();
    lock.lock();
  }
}

void KeyboardHookHotkey::stop() {
  DWORD hook_thread = 0;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    hook_thread = hook_thread_id_;
  }
  pressed_.notify_one();
  // hook_thread_id_ is still zero when hooking failed or never ran, and then there is no loop to
  // quit.
  if (hook_thread != 0) ::PostThreadMessageW(hook_thread, WM_QUIT, 0, 0);
  if (hook_thread_.joinable()) hook_thread_.join();
  if (handler_thread_.joinable()) handler_thread_.join();
  KeyboardHookHotkey* self = this;
  listening.compare_exchange_strong(self, nullptr);
}

}  // namespace lumastra::platform
