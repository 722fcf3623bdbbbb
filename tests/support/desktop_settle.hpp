#pragma once

namespace lumastra::test {

// Waits, before each test, until the shared test desktop lists no client window: a program
// that an earlier test ended leaves its windows to the server and the window manager for a
// moment after it is reaped, and a test looking for a title must not find those.
void wait_for_a_settled_desktop_before_each_test();

}  // namespace lumastra::test
