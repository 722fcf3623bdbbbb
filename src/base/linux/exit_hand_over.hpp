#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lumastra::platform::exit_hand_over {

// How long a participant may take to hand over once the process is to end.
inline constexpr std::chrono::milliseconds limit{2000};

// A facility thread that holds something which has to leave the process before it ends (the
// clipboard's text, for a clipboard manager) takes part while it runs. The end of the process
// makes fd() readable for good, then waits until every participant is done, for at most
// `limit` and a little more.
class Participant {
 public:
  Participant();
  ~Participant();
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;

  // Readable from the moment the end is asked for, never drained; -1 once done.
  int fd() const;
  bool end_requested() const;
  // Nothing left to hand over: the end no longer waits for this participant. Once is enough.
  void done();
  bool is_done() const { return done_; }

 private:
  bool done_ = false;
};

// Starts a participant's thread with the console interrupt blocked: the interrupt's handler
// waits for the participants, so it must run on some other thread.
std::thread start_thread(std::function<void()> body);

// Asks every participant to hand over, waits for them as above, then ends the process at once
// with `status`. Async-signal-safe. A second call, from anywhere, ends the process at once.
[[noreturn]] void end_process(int status);

}  // namespace lumastra::platform::exit_hand_over
