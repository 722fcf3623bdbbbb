/*
 * Interns every selection atom in one XInternAtoms request and unpacks them by position into
 * SelectionAtoms.
 */
#include "platform/clipboard/linux/x11_selection_atoms.hpp"

#include <array>

namespace lumastra::platform {

SelectionAtoms SelectionAtoms::intern(Display* display) {
  std::array names{"CLIPBOARD",
                   "CLIPBOARD_MANAGER",
                   "SAVE_TARGETS",
                   "TARGETS",
                   "TIMESTAMP",
                   "MULTIPLE",
                   "ATOM_PAIR",
                   "INCR",
                   "UTF8_STRING",
                   "TEXT",
                   "text/plain;charset=utf-8",
                   "LUMASTRA_TIME_PROBE",
                   "LUMASTRA_SAVE_TARGETS"};
  // The names' order must match the fields' order, since the result is unpacked by index: the
  // eighth name fills incr. With only_if_exists False, each name gets an atom even if no client
  // made it before.
  std::array<Atom, names.size()> atoms{};
  XInternAtoms(display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False,
               atoms.data());
  return SelectionAtoms{atoms[0], atoms[1], atoms[2], atoms[3],  atoms[4],  atoms[5], atoms[6],
                        atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12]};
}

}  // namespace lumastra::platform
