/*
 * Converts text between the program's UTF-8 strings and Tcl objects, and reads Tcl lists as
 * vectors of strings. Each conversion goes through one cached utf-8 Tcl_Encoding. A DString
 * wrapper frees Tcl's buffer on every path, thrown errors included. Every length passes through
 * length_of, so a string longer than INT_MAX throws instead of becoming a bad int. new_title_text
 * skips the encoding and copies bytes as they are, except that it replaces each NUL with a fixed
 * two-byte sequence.
 */
#include <climits>

#include "tk/core.hpp"
#include "tk/error.hpp"

namespace lumastra::tk::detail {
namespace {

// Tcl 8.6 keeps characters beyond the Basic Multilingual Plane as surrogate pairs and NUL as
// two bytes, so text crosses the border through the utf-8 encoding, never as raw bytes.
Tcl_Encoding utf8() {
  // The lambda runs once, on first use, and C++ guards it against concurrent first calls.
  // ensure_started runs before the lookup so that Tcl is up when the encoding is requested. If the
  // lambda throws, the static stays uninitialised and the next call tries again.
  static const Tcl_Encoding encoding = [] {
    ensure_started();
    Tcl_Encoding found = Tcl_GetEncoding(nullptr, "utf-8");
    if (found == nullptr) {
      throw Error("Tcl has no utf-8 encoding");
    }
    return found;
  }();
  return encoding;
}

// Owns one Tcl_DString from init to free, and copying is forbidden so it is freed exactly once.
// view() borrows the bytes and is valid only while the DString is unchanged and alive.
class DString {
 public:
  DString() { Tcl_DStringInit(&value_); }
  ~DString() { Tcl_DStringFree(&value_); }
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  Tcl_DString* get() { return &value_; }
  std::string_view view() {
    return {Tcl_DStringValue(&value_), static_cast<std::size_t>(Tcl_DStringLength(&value_))};
  }

 private:
  Tcl_DString value_;
};

// Tcl takes lengths as int, so a text of 3 GiB throws here rather than reaching Tcl as a negative
// length.
int length_of(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    throw Error("text too long for Tcl");
  }
  return static_cast<int>(text.size());
}

}  // namespace

Tcl_Obj* new_text(std::string_view utf8_text) {
  DString internal;
  // Converts into Tcl's internal form in a temporary buffer; Tcl_NewStringObj then makes the
  // object its own copy of those bytes.
  Tcl_ExternalToUtfDString(utf8(), utf8_text.data(), length_of(utf8_text), internal.get());
  const std::string_view converted = internal.view();
  return Tcl_NewStringObj(converted.data(), length_of(converted));
}

Tcl_Obj* new_title_text(std::string_view utf8_text) {
  std::string internal;
  // The result contains no NUL byte. Every other byte, including those of characters beyond the
  // Basic Multilingual Plane, stays as the UTF-8 input had it.
  for (const char c : utf8_text) internal += c == '\0' ? std::string_view("\xC0\x80") : std::string_view(&c, 1);
  return Tcl_NewStringObj(internal.data(), length_of(internal));
}

std::string text_of(Tcl_Obj* object) {
  int length = 0;
  const char* internal_text = Tcl_GetStringFromObj(object, &length);
  DString external;
  Tcl_UtfToExternalDString(utf8(), internal_text, length, external.get());
  return std::string(external.view());
}

std::vector<std::string> list_of(Tcl_Interp* interp, const ObjRef& list) {
  int count = 0;
  Tcl_Obj** elements = nullptr;
  // On a value that is not a valid list, Tcl leaves the message in the interpreter's result, and
  // it is rethrown as Error. The element array belongs to the list object, so it is read while
  // `list` is still held.
  if (Tcl_ListObjGetElements(interp, list.get(), &count, &elements) != TCL_OK) {
    throw Error(text_of(Tcl_GetObjResult(interp)));
  }
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    texts.push_back(text_of(elements[i]));
  }
  return texts;
}

}  // namespace lumastra::tk::detail
