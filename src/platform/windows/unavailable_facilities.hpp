#pragma once

#include "platform/notifier.hpp"

namespace lumastra::platform {

// Facilities that this build of the program does not have yet. The notifier says no: a box
// takes over.
class UnavailableNotifier final : public Notifier {
 public:
  bool notify(const std::string&, const std::string&, std::chrono::milliseconds) override {
    return false;
  }
};

}  // namespace lumastra::platform
