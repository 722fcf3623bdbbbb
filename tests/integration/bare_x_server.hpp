#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"

// An X server of the test's own, 1920x1080 at depth 24, with no window manager and so with
// nothing grabbed; `options` go to Xvfb (such as "-extension", "MIT-SHM"). Ended by its PID.
class BareXServer {
 public:
  explicit BareXServer(const std::vector<std::string>& options = {});

  // The display name, such as ":7".
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<ChildProcess> xvfb_;
  std::string display_;
};
