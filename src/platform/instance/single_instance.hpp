#pragma once

#include <functional>

namespace lumastra::platform {

// One running program per user session: a later start hands over to the running one and ends,
// so that Print is answered once and one main window stands on the screen.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Whether this process is the one to run. When another program of the session runs, it is
  // asked to bring its main window forward and the answer is false. Quick and starts no
  // thread, so it goes first thing. When the session offers no way to tell, this one runs.
  virtual bool claim() = 0;
  // In the process whose claim succeeded: from now on each later start calls on_activate, on
  // the facility's own thread. Its thread starts here, so call it once the toolkit has opened
  // its display. Does nothing in a process that did not claim the session.
  virtual void serve(std::function<void()> on_activate) = 0;
};

}  // namespace lumastra::platform
