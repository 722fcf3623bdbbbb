// Runs the tests of its program as on a machine without the toolkit's drag-and-drop extension:
// before anything else the process takes user and mount namespaces of its own, in which every
// folder of the extension that Tcl finds is covered by an empty folder. The program under test
// is told nothing; it simply finds no extension.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> extension_folders(const fs::path& scratch) {
  const fs::path script = scratch / "find-tkdnd.tcl";
  std::ofstream(script) << "foreach dir $auto_path {\n"
                           "  foreach index [glob -nocomplain -directory $dir tkdnd*/pkgIndex.tcl] {\n"
                           "    puts [file dirname $index]\n"
                           "  }\n"
                           "}\n";
  const CommandResult found = run_command({"tclsh", script.string()});
  std::vector<std::string> folders;
  std::istringstream lines(found.output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) folders.push_back(line);
  return folders;
}

void write_file(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + path);
}

void check(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Needs a process of one thread: the test framework has started none yet.
void hide_extension(const fs::path& scratch) {
  const std::vector<std::string> folders = extension_folders(scratch);
  const fs::path empty = scratch / "empty";
  fs::create_directories(empty);
  const std::string uid = std::to_string(::getuid());
  const std::string gid = std::to_string(::getgid());
  check(::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0, "unshare");
  write_file("/proc/self/setgroups", "deny");
  write_file("/proc/self/uid_map", "0 " + uid + " 1");
  write_file("/proc/self/gid_map", "0 " + gid + " 1");
  check(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
  for (const std::string& folder : folders)
    check(::mount(empty.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0, "covering " + folder);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const fs::path scratch = fs::temp_directory_path() / ("lumastra-no-tkdnd-" + std::to_string(::getpid()));
  int status = 1;
  try {
    fs::create_directories(scratch);
    hide_extension(scratch);
    status = RUN_ALL_TESTS();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot hide the drag-and-drop extension: %s\n", e.what());
  }
  fs::remove_all(scratch);
  return status;
}
