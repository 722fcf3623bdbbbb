/*
 * Runs the single Tcl event loop and feeds tasks into it: post() queues a Tcl event to the UI
 * thread and wakes it, and after() sets a Tcl timer. Both hand over a heap-allocated
 * std::function, which the handler takes back into a unique_ptr and frees after running it.
 * run_task wraps each task in a NestingScope and reports any exception, so none reaches Tcl.
 */
#include "tk/loop.hpp"

#include <climits>
#include <memory>
#include <new>

#include "tk/core.hpp"
#include "tk/error.hpp"

namespace lumastra::tk {
namespace {

bool end_requested = false;

using Task = std::function<void()>;

void run_task(const Task& task) {
  detail::NestingScope nest;
  try {
    task();
  } catch (...) {
    detail::report_current_failure("a Tk event task");
  }
}

// Tcl frees a queued event with its own allocator once its handler returns 1.
struct TaskEvent {
  Tcl_Event header;
  Task* task;
};

int run_task_event(Tcl_Event* event, int /*flags*/) {
  // Owning the task here frees it when the handler returns; returning 1 tells Tcl the event is
  // done.
  const std::unique_ptr<Task> task(reinterpret_cast<TaskEvent*>(event)->task);
  run_task(*task);
  return 1;
}

void run_timer_task(ClientData data) {
  const std::unique_ptr<Task> task(static_cast<Task*>(data));
  run_task(*task);
}

}  // namespace

void run_loop() {
  detail::ensure_started();
  end_requested = false;
  // Also stops once the last root window of every interpreter has closed.
  while (!end_requested && Tk_GetNumMainWindows() > 0) {
    Tcl_DoOneEvent(0);
  }
}

void request_end() { end_requested = true; }

void post(std::function<void()> task) {
  const Tcl_ThreadId target = detail::ui_thread();
  auto owned_task = std::make_unique<Task>(std::move(task));
  auto* event = reinterpret_cast<TaskEvent*>(Tcl_Alloc(sizeof(TaskEvent)));
  event->header.proc = run_task_event;
  event->header.nextPtr = nullptr;
  event->task = owned_task.release();
  Tcl_ThreadQueueEvent(target, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(target);
}

void after(std::chrono::milliseconds delay, std::function<void()> task) {
  detail::ensure_started();
  const auto count = delay.count();
  // Clamps to Tcl's int range: a delay of -5 ms runs at 0, and one beyond INT_MAX waits INT_MAX.
  const int milliseconds = count < 0 ? 0 : count > INT_MAX ? INT_MAX : static_cast<int>(count);
  auto owned_task = std::make_unique<Task>(std::move(task));
  Tcl_CreateTimerHandler(milliseconds, run_timer_task, owned_task.release());
}

}  // namespace lumastra::tk
