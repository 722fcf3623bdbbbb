#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/hotkey/hotkey.hpp"

namespace lumastra::platform {

// Print Screen through a low-level keyboard hook: it sees the key before any program's
// registered hotkey does, whoever registered Print, and passes it on, so nothing is
// swallowed. The hook runs on a thread that only pumps messages and answers at once (the
// system drops a hook that keeps the keyboard waiting); the handler runs on a second thread.
class KeyboardHookHotkey final : public Hotkey {
 public:
  KeyboardHookHotkey() = default;
  ~KeyboardHookHotkey() override;
  KeyboardHookHotkey(const KeyboardHookHotkey&) = delete;
  KeyboardHookHotkey& operator=(const KeyboardHookHotkey&) = delete;

  void listen_print_screen(std::function<void()> handler) override;

 private:
  static LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data);
  void pump_hook_messages(std::promise<void>& started);
  void call_handler_on_presses();
  void press();
  void stop();

  std::function<void()> handler_;
  std::mutex mutex_;
  std::condition_variable pressed_;
  int presses_ = 0;
  bool stopping_ = false;
  DWORD hook_thread_id_ = 0;
  std::thread hook_thread_;
  std::thread handler_thread_;
};

}  // namespace lumastra::platform
