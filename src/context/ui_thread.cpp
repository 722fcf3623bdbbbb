/*
 * Wraps each task so it runs only while this object's lifetime token lives, then hands it to the
 * toolkit's queue or timer.
 */
#include "context/ui_thread.hpp"

#include <cassert>

#include "tk/loop.hpp"

namespace lumastra {

UiThread::UiThread(std::chrono::milliseconds hand_over)
    : id_(std::this_thread::get_id()), hand_over_(hand_over) {}

void UiThread::assert_current() const { assert(is_current() && "UI thread only"); }

void UiThread::post(std::function<void()> task) const { tk::post(while_alive(std::move(task))); }

void UiThread::after(std::chrono::milliseconds delay, std::function<void()> task) const {
  assert_current();
  tk::after(delay, while_alive(std::move(task)));
}

void UiThread::queue(std::function<void()> task) const {
  // The delay starts when the posted task runs on the UI thread, not when queue is called.
  tk::post([task = while_alive(std::move(task)), delay = hand_over_] { tk::after(delay, task); });
}

std::function<void()> UiThread::while_alive(std::function<void()> task) const {
  // A weak pointer, so a pending task never keeps the token alive.
  return [alive = std::weak_ptr<const int>(lifetime_), task = std::move(task)] {
    if (!alive.expired()) task();
  };
}

}  // namespace lumastra
