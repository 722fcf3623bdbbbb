#pragma once

#include "tk/variable.hpp"
#include "tk/widget.hpp"

namespace lumastra {

// Fills the settings dialog `window` with its frames, the two check boxes bound to
// `copy_var` and `startup_var`, their explanations and the save button running `save`.
void build_settings_content(const tk::Widget& window, const tk::Variable& copy_var,
                            const tk::Variable& startup_var, tk::Callback save);

}  // namespace lumastra
