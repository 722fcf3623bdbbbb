#pragma once

namespace lumastra {

// Whether the system started the program at login (as opposed to the user starting it).
// Login starts are not recognised yet, so every start counts as one made by hand.
inline bool started_at_login() { return false; }

}  // namespace lumastra
