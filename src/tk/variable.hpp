#pragma once

#include <string>

#include "tk/widget.hpp"
#include "tk/word.hpp"

namespace lumastra::tk {

// A global Tcl variable for widgets that hold a value, such as a checkbutton's -variable.
// It belongs to `owner` and is unset when the owner is destroyed. UI thread only.
class Variable {
 public:
  Variable(const Widget& owner, const Word& initial);

  const std::string& name() const { return name_; }
  std::string get() const;
  // Tcl's reading of a boolean: 1/0, true/false, yes/no, on/off.
  bool get_bool() const;
  void set(const Word& value) const;

 private:
  Interp interp_;
  std::string name_;
};

}  // namespace lumastra::tk
