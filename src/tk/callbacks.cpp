#include <memory>

#include "tk/core.hpp"

namespace lumastra::tk::detail {
namespace {

struct CommandData {
  std::shared_ptr<const ArgsCallback> callback;
};

// Every failure of the C++ side ends here: it is reported and Tcl sees a normal return, so
// the event loop goes on.
int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  NestingScope nest;
  // Our own reference: the callback may destroy the widget that owns this very command.
  const std::shared_ptr<const ArgsCallback> callback = static_cast<CommandData*>(data)->callback;
  Tcl_Preserve(interp);
  try {
    Args args;
    args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
    for (int i = 1; i < objc; ++i) {
      args.push_back(text_of(objv[i]));
    }
    const std::string result = (*callback)(args);
    if (Tcl_InterpDeleted(interp) == 0) {
      Tcl_SetObjResult(interp, new_text(result));
    }
  } catch (...) {
    report_current_failure("a Tk callback");
  }
  Tcl_Release(interp);
  return TCL_OK;
}

void delete_command(ClientData data) { delete static_cast<CommandData*>(data); }

}  // namespace

std::string InterpCore::create_command(ArgsCallback callback, Owned& created) {
  std::string name = unique_name("lumastra_callback");
  auto data = std::make_unique<CommandData>(
      CommandData{std::make_shared<const ArgsCallback>(std::move(callback))});
  created.commands.push_back(name);
  Tcl_CreateObjCommand(interp_, name.c_str(), run_command, data.release(), delete_command);
  return name;
}

}  // namespace lumastra::tk::detail
