#include <gtest/gtest.h>

#include <clocale>

#ifndef _WIN32
#include "desktop_settle.hpp"
#endif

// The program takes its character rules (LC_CTYPE) from the environment, through Tcl, before
// anything else; every test process does the same, so that a run under another locale tests
// the code under that locale's rules rather than under "C".
int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
  lumastra::test::wait_for_a_settled_desktop_before_each_test();
#endif
  return RUN_ALL_TESTS();
}
