#pragma once

// The whole toolkit layer: a thin C++ face of Tcl/Tk for building windows from widget tables.

#include "tk/dialogs.hpp"
#include "tk/error.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"
#include "tk/variable.hpp"
#include "tk/widget.hpp"
#include "tk/word.hpp"
