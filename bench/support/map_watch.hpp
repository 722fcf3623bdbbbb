#pragma once

#include <X11/Xlib.h>

#include <string>

#include "figures.hpp"

namespace bench {

// An X client of the bench's own that sees top-level windows appear and be mapped, the same way
// for every program: it learns of each new child of the root window and listens to its
// structure from then on.
class MapWatch {
 public:
  MapWatch();  // $DISPLAY
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // Forgets what happened so far.
  void clear();
  // When a top-level window titled `title` was first seen mapped; throws at the deadline.
  Clock::time_point wait_for_map(const std::string& title, Clock::time_point deadline);

 private:
  std::string title_of(Window window);
  bool viewable(Window window);

  Display* display_ = nullptr;
  Atom net_wm_name_ = 0;
  Atom utf8_ = 0;
};

}  // namespace bench
