#pragma once

// Inside the toolkit layer only: the one place that sees Tcl and Tk.

#include <tcl.h>
#include <tk.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tk/word.hpp"

namespace lumastra::tk::detail {

// Starts Tcl once for the process (see tk::initialize); every entry point calls it.
void ensure_started(const char* argv0 = nullptr);

// scale(), read over `display` (platform::ToolkitDisplay) when this is the first call for the
// process; later calls return what the first read.
double scale_read_over(void* display);

Tcl_ThreadId ui_thread();
// The class given to new windows (see tk::set_window_class); empty for Tk's own.
std::string& window_class();

// UTF-8 to Tcl's internal form (emoji become surrogate pairs) and back.
Tcl_Obj* new_text(std::string_view utf8);
// Plain UTF-8 with NUL in Tcl's two-byte form, the form Tk hands to the window manager.
Tcl_Obj* new_title_text(std::string_view utf8);
std::string text_of(Tcl_Obj* object);

// Writes the failure being handled (call from inside a catch block) to standard error.
void report_current_failure(std::string_view where);

// Counts the frames of this layer on the stack of the UI thread while Tcl runs code on our
// behalf; an interpreter whose last handle goes inside such a frame is deleted later.
class NestingScope {
 public:
  NestingScope();
  ~NestingScope();
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  static bool nested();
};

// A counted reference to a Tcl object.
class ObjRef {
 public:
  explicit ObjRef(Tcl_Obj* object) : object_(object) { Tcl_IncrRefCount(object_); }
  ObjRef(ObjRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~ObjRef() {
    if (object_ != nullptr) {
      Tcl_DecrRefCount(object_);
    }
  }
  ObjRef(const ObjRef&) = delete;
  ObjRef& operator=(const ObjRef&) = delete;
  ObjRef& operator=(ObjRef&&) = delete;
  Tcl_Obj* get() const { return object_; }

 private:
  Tcl_Obj* object_;
};

// The elements of a Tcl list as UTF-8 texts; throws Error when `list` is no list.
std::vector<std::string> list_of(Tcl_Interp* interp, const ObjRef& list);

// What the words of one command created and what must go when their owner widget goes.
struct Owned {
  std::vector<std::string> commands;
  std::vector<std::string> images;
  std::vector<std::string> variables;
  bool empty() const { return commands.empty() && images.empty() && variables.empty(); }
};

class InterpCore {
 public:
  InterpCore();
  ~InterpCore();
  InterpCore(const InterpCore&) = delete;
  InterpCore& operator=(const InterpCore&) = delete;

  Tcl_Interp* raw() const { return interp_; }
  bool alive() const;

  // Runs one command; what its words create belongs to the widget at `owner`.
  ObjRef call(std::string_view owner, const Word* words, std::size_t count);
  std::string unique_name(std::string_view prefix);
  // Ties `owned` to the widget at `owner`: it is deleted when that widget is destroyed.
  void adopt(std::string_view owner, Owned owned);
  // Makes the photo image `name` from `pixels`; it lives as long as the interpreter.
  void put_photo(const std::string& name, const RgbaPixels& pixels);

 private:
  struct OwnerRecord;

  Tcl_Obj* to_obj(const Word& word, Owned& created);
  std::string create_command(ArgsCallback callback, Owned& created);
  std::string create_photo(const RgbaPixels& pixels, Owned& created);
  void release(const Owned& owned);
  static void on_structure_event(ClientData data, XEvent* event);

  Tcl_Interp* interp_ = nullptr;
  unsigned long long next_id_ = 0;
  std::unordered_map<std::string, std::unique_ptr<OwnerRecord>> owners_;
};

// Deletes a core now, or once the current Tcl frames are done with its interpreter.
void retire(InterpCore* core);

}  // namespace lumastra::tk::detail
