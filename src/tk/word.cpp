/*
 * Turns a widget into its path and a variable into its name.
 */
#include "tk/word.hpp"

#include "tk/variable.hpp"
#include "tk/widget.hpp"

namespace lumastra::tk {

Word::Word(const Widget& widget) : value_(widget.path()) {}

Word::Word(const Variable& variable) : value_(variable.name()) {}

}  // namespace lumastra::tk
