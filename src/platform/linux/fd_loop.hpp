#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace lumastra::platform {

// A thread of its own that waits with poll on the descriptors of its sources, and runs tasks
// posted from any thread and tasks due after a delay. Each facility that must answer while
// another is busy has one; what runs on it needs no lock of its own.
//
// A failure of a source or a task is reported on standard error and the loop goes on; it
// always waits in poll between rounds, so a source that keeps failing cannot spin a core.
class FdLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void()>;
  // Makes the loop's thread; exit_hand_over::start_thread for a loop that takes part in the end
  // of the process.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // What a source waits for next: `fd` (none when negative) ready for `events`, and at the
  // latest `deadline`.
  struct Wait {
    int fd = -1;
    short events = POLLIN;
    std::optional<Clock::time_point> deadline;
  };

  // Something the loop serves. dispatch handles all that has arrived, without blocking; the
  // loop calls it every round, whether or not its descriptor woke the loop. A source whose
  // wait throws leaves the loop.
  class Source {
   public:
    virtual ~Source() = default;
    virtual void dispatch() = 0;
    virtual Wait wait() = 0;
  };

  // `name` says in failure reports whose loop it is.
  explicit FdLoop(std::string name, const ThreadStarter& start = default_starter());
  // Ends the loop and waits for its thread. On the loop's own thread (a source's handler
  // dropping its facility) it only asks the loop to end: the thread keeps the loop's state, and
  // the sources it holds, until the running handler has returned.
  ~FdLoop();
  FdLoop(const FdLoop&) = delete;
  FdLoop& operator=(const FdLoop&) = delete;

  bool is_current() const;
  // Aborts, naming the loop, when called elsewhere than on its thread: the check behind "loop
  // thread only".
  void assert_current() const;

  // Tasks posted once the loop is asked to end are dropped; those queued before still run.
  void post(Task task);
  // Runs `task` on the loop's thread and waits for it, passing its failure on; at once when
  // already there; not at all once the loop is asked to end (then false).
  bool call(const Task& task);
  // Ends the loop and waits for its thread; from the loop's own thread it only asks it to end.
  void stop();

  // Loop thread only.
  void run_after(std::chrono::milliseconds delay, Task task);
  void add(std::shared_ptr<Source> source);
  void remove(const Source& source);
  // Serves the sources alone, no tasks, until `done` holds or `deadline` passes: a facility
  // that hands something over at its end keeps answering meanwhile.
  void serve_sources_until(Clock::time_point deadline, const std::function<bool()>& done);

 private:
  struct State;
  static ThreadStarter default_starter();

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace lumastra::platform
