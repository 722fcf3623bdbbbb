#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace lumastra {

// The UI thread's entry points for the application's subsystems. Tasks handed over through
// it do nothing once the object is gone: the event loop may outlive the application.
class UiThread {
 public:
  explicit UiThread(std::chrono::milliseconds hand_over);

  bool is_current() const { return std::this_thread::get_id() == id_; }
  // Debug builds stop on a UI-thread operation called from elsewhere.
  void assert_current() const;

  // Runs `task` on the UI thread; safe from any thread.
  void post(std::function<void()> task) const;
  // Runs `task` on the UI thread `delay` from now; UI thread only.
  void after(std::chrono::milliseconds delay, std::function<void()> task) const;
  // Hands `task` to the UI thread, which runs it the hand-over delay after it arrives; safe from
  // any thread.
  void queue(std::function<void()> task) const;
  std::function<void()> while_alive(std::function<void()> task) const;

 private:
  std::thread::id id_;
  std::chrono::milliseconds hand_over_;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

}  // namespace lumastra
