/*
 * Fits a label's text to a pixel width: it takes the label's padding, border and highlight
 * thickness off both sides, then lets tk::fit_middle shorten the text to the room left.
 */
#include "ui/fitted_label.hpp"

#include "tk/text_fit.hpp"

namespace lumastra {

namespace {

int option_pixels(const tk::Widget& label, const char* option) {
  return std::stoi(label.run({"winfo", "pixels", label, label.cget(option)}));
}

}  // namespace

void set_fitted_text(const tk::Widget& label, const std::string& text, int width) {
  const int chrome =
      2 * (option_pixels(label, "-padx") + option_pixels(label, "-bd") + option_pixels(label, "-highlightthickness"));
  label.configure({{"-text", tk::fit_middle(label.interp(), label.cget("-font"), text, width - chrome)}});
}

}  // namespace lumastra
