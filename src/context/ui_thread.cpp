#include "context/ui_thread.hpp"

#include <cassert>

#include "tk/loop.hpp"

namespace lumastra {

using namespace std::chrono_literals;

UiThread::UiThread() : id_(std::this_thread::get_id()) {}

void UiThread::assert_current() const { assert(is_current() && "UI thread only"); }

void UiThread::post(std::function<void()> task) const { tk::post(while_alive(std::move(task))); }

void UiThread::after(std::chrono::milliseconds delay, std::function<void()> task) const {
  assert_current();
  tk::after(delay, while_alive(std::move(task)));
}

void UiThread::queue(std::function<void()> task) const {
  tk::post([task = while_alive(std::move(task))] { tk::after(100ms, task); });
}

std::function<void()> UiThread::while_alive(std::function<void()> task) const {
  return [alive = std::weak_ptr<const int>(lifetime_), task = std::move(task)] {
    if (!alive.expired()) task();
  };
}

}  // namespace lumastra
