#include "tk/core.hpp"

#include <atomic>
#include <exception>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>

#include "log/log.hpp"
#include "platform/desktop/display_errors.hpp"
#include "platform/desktop/toolkit_setup.hpp"
#include "tk/error.hpp"
#include "tk/interp.hpp"
#include "tk/turkish_texts.hpp"

namespace lumastra::tk::detail {
namespace {

std::atomic<Tcl_ThreadId> ui_thread_id{nullptr};
thread_local int nesting_depth = 0;

void delete_when_idle(ClientData data) { delete static_cast<InterpCore*>(data); }

// Keeps the interpreter's memory while our code still uses it, even if it gets deleted.
class Preserved {
 public:
  explicit Preserved(Tcl_Interp* interp) : interp_(interp) { Tcl_Preserve(interp_); }
  ~Preserved() { Tcl_Release(interp_); }
  Preserved(const Preserved&) = delete;
  Preserved& operator=(const Preserved&) = delete;

 private:
  Tcl_Interp* interp_;
};

bool tk_alive(Tcl_Interp* interp) {
  return Tcl_InterpDeleted(interp) == 0 && Tk_MainWindow(interp) != nullptr;
}

// Errors of Tk's own scripts (idle tasks, "after" scripts) land here instead of in Tk's
// error dialog. Once "." is gone, the scripts that Tk still had queued fail for that reason
// alone; they are not worth a report.
int report_background_error(ClientData /*data*/, Tcl_Interp* interp, int objc,
                            Tcl_Obj* const objv[]) {
  if (objc >= 2 && tk_alive(interp)) {
    try {
      throw Error(text_of(objv[1]));
    } catch (...) {
      report_current_failure("a Tk background task");
    }
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// A Tcl carried with the program is told where its scripts lie before it looks for them.
void use_script_library(Tcl_Interp* interp) {
  const std::filesystem::path library = platform::toolkit_script_library();
  if (library.empty()) return;
  const std::u8string name = library.generic_u8string();
  Tcl_SetVar2Ex(interp, "tcl_library", nullptr,
                new_text(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())),
                TCL_GLOBAL_ONLY);
}

}  // namespace

void ensure_started(const char* argv0) {
  static std::once_flag once;
  std::call_once(once, [argv0] {
    Tcl_FindExecutable(argv0);
    // Tcl takes its file-name encoding from the locale, which is Latin-1 under a bare "C"
    // (a login session may give no more): Turkish and emoji file names need UTF-8 whatever it is.
    Tcl_SetSystemEncoding(nullptr, "utf-8");
    platform::register_font_aliases();
    // Before Tk opens its display, which installs no I/O error handler of its own and hands
    // the protocol errors it does not claim to the handler it finds.
    platform::end_process_on_lost_display();
    platform::survive_display_protocol_errors();
    ui_thread_id.store(Tcl_GetCurrentThread());
  });
}

std::string& window_class() {
  static std::string name;
  return name;
}

Tcl_ThreadId ui_thread() {
  Tcl_ThreadId thread = ui_thread_id.load();
  if (thread == nullptr) {
    throw Error("the toolkit has not been started on the UI thread");
  }
  return thread;
}

void report_current_failure(std::string_view where) {
  try {
    try {
      throw;
    } catch (const std::exception& failure) {
      log_report(failure, where);
    } catch (...) {
      log_report(std::runtime_error("unknown failure"), where);
    }
  } catch (...) {
    // Nothing may leave a function that Tcl called; a failed report is all we can lose.
  }
}

NestingScope::NestingScope() { ++nesting_depth; }
NestingScope::~NestingScope() { --nesting_depth; }
bool NestingScope::nested() { return nesting_depth > 0; }

struct InterpCore::OwnerRecord {
  InterpCore* core;
  std::string path;
  Tk_Window window;
  Owned owned;
};

InterpCore::InterpCore() {
  ensure_started();
  interp_ = Tcl_CreateInterp();
  try {
    use_script_library(interp_);
    if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
      throw Error(text_of(Tcl_GetObjResult(interp_)));
    }
    // Before "." first maps, when Tk hands the class to the window manager.
    if (!window_class().empty()) Tk_SetClass(Tk_MainWindow(interp_), Tk_GetUid(window_class().c_str()));
    // Tk sizes fonts in points but takes geometry, paddings and image boxes in pixels, which
    // the program scales itself: the points follow the same DPI.
    const double factor = scale_read_over(Tk_Display(Tk_MainWindow(interp_)));
    const Word scaling[] = {"tk", "scaling", factor * 96.0 / 72.0};
    if (factor != 1.0) call(".", scaling, std::size(scaling));
    Tcl_CreateObjCommand(interp_, "lumastra_background_error", report_background_error, nullptr,
                         nullptr);
    const Word words[] = {"interp", "bgerror", "", "lumastra_background_error"};
    call(".", words, std::size(words));
    add_turkish_texts(*this);
  } catch (...) {
    Tcl_DeleteInterp(interp_);
    throw;
  }
}

InterpCore::~InterpCore() {
  if (alive()) {
    // Destroying the windows first runs their owners' clean-up while Tcl is still whole.
    NestingScope nest;
    const ObjRef destroy(Tcl_NewStringObj("destroy", -1));
    const ObjRef root(Tcl_NewStringObj(".", -1));
    Tcl_Obj* words[] = {destroy.get(), root.get()};
    Tcl_EvalObjv(interp_, 2, words, TCL_EVAL_GLOBAL);
  }
  owners_.clear();
  Tcl_DeleteInterp(interp_);
}

bool InterpCore::alive() const { return tk_alive(interp_); }

std::string InterpCore::unique_name(std::string_view prefix) {
  return std::string(prefix) + std::to_string(++next_id_);
}

ObjRef InterpCore::call(std::string_view owner, const Word* words, std::size_t count) {
  NestingScope nest;
  if (count == 0) {
    throw Error("empty Tk command");
  }
  if (Tcl_InterpDeleted(interp_) != 0) {
    throw Error("the Tcl interpreter has been deleted");
  }
  Owned created;
  std::vector<ObjRef> objects;
  objects.reserve(count);
  try {
    for (std::size_t i = 0; i < count; ++i) {
      objects.emplace_back(to_obj(words[i], created));
    }
  } catch (...) {
    release(created);
    throw;
  }
  std::vector<Tcl_Obj*> raw;
  raw.reserve(count);
  for (const ObjRef& object : objects) {
    raw.push_back(object.get());
  }

  const Preserved preserved(interp_);
  const int status =
      Tcl_EvalObjv(interp_, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL);
  ObjRef result(Tcl_GetObjResult(interp_));
  if (status != TCL_OK) {
    release(created);
    throw Error(text_of(result.get()));
  }
  adopt(owner, std::move(created));
  return result;
}

Tcl_Obj* InterpCore::to_obj(const Word& word, Owned& created) {
  struct Visitor {
    InterpCore& core;
    Owned& created;
    Tcl_Obj* operator()(const std::string& text) const { return new_text(text); }
    Tcl_Obj* operator()(long long number) const {
      return Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(number));
    }
    Tcl_Obj* operator()(double number) const { return Tcl_NewDoubleObj(number); }
    Tcl_Obj* operator()(const Word::List& items) const {
      std::vector<ObjRef> elements;
      elements.reserve(items.size());
      for (const Word& item : items) {
        elements.emplace_back(core.to_obj(item, created));
      }
      std::vector<Tcl_Obj*> raw;
      raw.reserve(elements.size());
      for (const ObjRef& element : elements) {
        raw.push_back(element.get());
      }
      return Tcl_NewListObj(static_cast<int>(raw.size()), raw.data());
    }
    Tcl_Obj* operator()(const Callback& callback) const {
      ArgsCallback ignoring_args = [callback](const Args&) {
        callback();
        return std::string();
      };
      return Tcl_NewStringObj(core.create_command(std::move(ignoring_args), created).c_str(), -1);
    }
    Tcl_Obj* operator()(const ArgsCallback& callback) const {
      return Tcl_NewStringObj(core.create_command(callback, created).c_str(), -1);
    }
    Tcl_Obj* operator()(const RgbaPixels& pixels) const {
      return Tcl_NewStringObj(core.create_photo(pixels, created).c_str(), -1);
    }
    Tcl_Obj* operator()(const WindowTitle& title) const { return new_title_text(title.text); }
    Tcl_Obj* operator()(Pixels length) const { return Tcl_NewIntObj(scaled(length)); }
  };
  return std::visit(Visitor{*this, created}, word.value());
}

void InterpCore::adopt(std::string_view owner, Owned owned) {
  if (owned.empty() || Tcl_InterpDeleted(interp_) != 0) {
    return;
  }
  const std::string path(owner);
  auto found = owners_.find(path);
  if (found == owners_.end()) {
    Tk_Window main_window = Tk_MainWindow(interp_);
    Tk_Window window =
        main_window == nullptr ? nullptr : Tk_NameToWindow(interp_, path.c_str(), main_window);
    if (window == nullptr) {
      // The owner is gone already: what was made stays until the interpreter goes.
      return;
    }
    auto record = std::make_unique<OwnerRecord>(OwnerRecord{this, path, window, {}});
    Tk_CreateEventHandler(window, StructureNotifyMask, &InterpCore::on_structure_event,
                          record.get());
    found = owners_.emplace(path, std::move(record)).first;
  }
  Owned& target = found->second->owned;
  target.commands.insert(target.commands.end(), owned.commands.begin(), owned.commands.end());
  target.images.insert(target.images.end(), owned.images.begin(), owned.images.end());
  target.variables.insert(target.variables.end(), owned.variables.begin(), owned.variables.end());
}

void InterpCore::on_structure_event(ClientData data, XEvent* event) {
  if (event->type != DestroyNotify) {
    return;
  }
  NestingScope nest;
  auto* record = static_cast<OwnerRecord*>(data);
  InterpCore* core = record->core;
  Tk_DeleteEventHandler(record->window, StructureNotifyMask, &InterpCore::on_structure_event,
                        record);
  const Owned owned = std::move(record->owned);
  const std::string path = record->path;
  core->owners_.erase(path);
  try {
    core->release(owned);
  } catch (...) {
    report_current_failure("releasing a destroyed widget's callbacks");
  }
}

void InterpCore::release(const Owned& owned) {
  if (Tcl_InterpDeleted(interp_) != 0) {
    return;
  }
  for (const std::string& name : owned.commands) {
    Tcl_DeleteCommand(interp_, name.c_str());
  }
  for (const std::string& name : owned.images) {
    Tk_DeleteImage(interp_, name.c_str());
  }
  for (const std::string& name : owned.variables) {
    Tcl_UnsetVar(interp_, name.c_str(), TCL_GLOBAL_ONLY);
  }
}

void retire(InterpCore* core) {
  if (NestingScope::nested()) {
    // Tcl may still be running this interpreter's code further up the stack.
    Tcl_DoWhenIdle(delete_when_idle, core);
  } else {
    delete core;
  }
}

}  // namespace lumastra::tk::detail
