#pragma once

#include <stdexcept>

namespace lumastra::tk {

// A Tk command failed; what() is Tcl's own message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumastra::tk
