/*
 * Creates a global Tcl variable under a unique name, gives it its first value, and registers the
 * name with the interpreter core as owned by `owner`, which unsets it when the owner is destroyed.
 * Reads and writes run Tcl's "set" with the name and value as separate words. get_bool converts
 * with Tcl's boolean rules and throws Tcl's message when they fail.
 */
#include "tk/variable.hpp"

#include <iterator>

#include "tk/core.hpp"

namespace lumastra::tk {

Variable::Variable(const Widget& owner, const Word& initial)
    : interp_(owner.interp()), name_(interp_.core().unique_name("lumastra_variable")) {
  set(initial);
  detail::Owned owned;
  owned.variables.push_back(name_);
  interp_.core().adopt(owner.path(), std::move(owned));
}

std::string Variable::get() const { return interp_.call({"set", name_}); }

bool Variable::get_bool() const {
  detail::InterpCore& core = interp_.core();
  const Word words[] = {"set", name_};
  const detail::ObjRef value = core.call(".", words, std::size(words));
  int flag = 0;
  if (Tcl_GetBooleanFromObj(core.raw(), value.get(), &flag) != TCL_OK) {
    throw Error(detail::text_of(Tcl_GetObjResult(core.raw())));
  }
  return flag != 0;
}

void Variable::set(const Word& value) const { interp_.call({"set", name_, value}); }

}  // namespace lumastra::tk
