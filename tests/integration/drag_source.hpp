#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desktop.hpp"

// A drag source in a process of its own on the test desktop: a small window in the top-left
// corner whose content drags the given file URIs over XDND, as a file manager's icons do.
class DragSource {
 public:
  // wish with the tkdnd extension, or a GTK program.
  enum class Kind { tk, gtk };

  DragSource(Kind kind, const std::vector<std::string>& uris);

  // Presses the first button on the source, moves the pointer in steps to (x, y) on the
  // screen and releases it there, as a user drags, with xdotool. The target has to serve its
  // events meanwhile: call it from a thread of its own while the target's loop runs.
  void drag_to(int x, int y) const;
  // drag_to in two halves: the drag up to (x, y) with the button held, and the release.
  void hold_over(int x, int y) const;
  void release() const;

  // Kills the source at once, as a crash would: its windows go with it.
  void vanish() const;

 private:
  ChildProcess process_;
  desktop::Window window_;
};

// "file://" and the path with every byte but unreserved ones and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& path);
