#pragma once

#include "context/app_context.hpp"
#include "feedback/feedback.hpp"

namespace lumastra {

// The login start-up entry of the user's startup folder. UI thread only.
class AutoStart {
 public:
  AutoStart(AppContext& context, Feedback& feedback) : context_(context), feedback_(feedback) {}

  // Writes the entry (on) or removes it (off), and tells the user how that went: a
  // notification, or a warning box. Passes no failure of its own work on; returns whether the
  // change took effect.
  bool apply_startup_setting(bool auto_startup);

 private:
  AppContext& context_;
  Feedback& feedback_;
};

}  // namespace lumastra
