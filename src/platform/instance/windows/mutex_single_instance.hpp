#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include "platform/instance/single_instance.hpp"

namespace lumastra::platform {

// The session is claimed by a named mutex of the session's namespace, taken before any window;
// the owner keeps a hidden window of its own class, to which a later start posts a registered
// message that asks it to show its main window.
class MutexSingleInstance final : public SingleInstance {
 public:
  // Another name serves tests that must not meet the real program.
  explicit MutexSingleInstance(std::wstring name = L"Lumastra");
  ~MutexSingleInstance() override;
  MutexSingleInstance(const MutexSingleInstance&) = delete;
  MutexSingleInstance& operator=(const MutexSingleInstance&) = delete;

  bool claim() override;
  void serve(std::function<void()> on_activate) override;

 private:
  bool take_mutex();
  bool activate_owner() const;
  void run_window(std::function<void()> on_activate);

  std::wstring name_;
  std::wstring window_class_;
  UINT activate_message_;
  HANDLE mutex_ = nullptr;
  std::thread window_thread_;
  DWORD window_thread_id_ = 0;
};

}  // namespace lumastra::platform
