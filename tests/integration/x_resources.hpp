#pragma once

#include <string>

#include "child_process.hpp"

// X resources as xrdb publishes them on the screen: every toolkit window made while they stand
// reads them, and a value the toolkit cannot use makes the widget it names fail to be made.
class XResources {
 public:
  explicit XResources(const std::string& lines) {
    run_command({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", lines});
  }
  ~XResources() { remove(); }
  XResources(const XResources&) = delete;
  XResources& operator=(const XResources&) = delete;
  void remove() { run_command({"xprop", "-root", "-remove", "RESOURCE_MANAGER"}); }
};

// The main window's content cannot be made while this stands; the fallback window's can.
inline const char* const kBrokenMainWindow = "*main_container.background:\tkein-renk\n";
