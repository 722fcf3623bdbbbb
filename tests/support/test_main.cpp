#include <gtest/gtest.h>

#include <clocale>

// The program takes its character rules (LC_CTYPE) from the environment, through Tcl, before
// anything else; every test process does the same, so that a run under another locale tests
// the code under that locale's rules rather than under "C".
int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
