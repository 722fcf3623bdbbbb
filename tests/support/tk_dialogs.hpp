#pragma once

// Answers the dialogs that Tk draws itself on X11 (tk_messageBox, tk_getOpenFile) the way a
// user would: once a dialog is on screen, it reads what the dialog shows and presses its
// button. It polls from a timer on the UI thread, so it works while the code under test
// sits in the dialog's own modal wait. Every interpreter of the process is searched.

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"
#include "tk/widget.hpp"

namespace lumastra::test {

struct SeenMessageBox {
  std::string path;
  std::string title;
  std::string message;
  std::string icon;  // "error", "information", "warning" or "question"
  std::string wm_name;  // the title as the window manager reads it
};

struct SeenFileDialog {
  std::string title;
  std::string filter;  // the active filter as the dialog shows it
  bool multiple = false;
  std::vector<std::string> listed;  // the names of files and folders it lists under that filter
  std::string wm_name;  // the title as the window manager reads it
  std::vector<std::string> captions;  // of its folder and name fields, filter and two buttons
};

// The title of Tk's toplevel `window` as the window manager reads it (_NET_WM_NAME), empty
// while the window manager does not manage it. Tk sets it on its wrapper window, the parent
// of the toplevel's own; `wm frame` names the window manager's frame around that instead.
inline std::string window_manager_title(const tk::Widget& window) {
  const std::string tree = run_command({"xwininfo", "-tree", "-id", window.winfo("id")}).output;
  const std::string label = "Parent window id: ";
  const std::size_t at = tree.find(label);
  if (at == std::string::npos) return {};
  const unsigned long wrapper = std::strtoul(tree.c_str() + at + label.size(), nullptr, 16);
  // wmctrl gives _NET_WM_NAME as its bytes in a UTF-8 locale, whatever locale the test has.
  std::istringstream lines(run_command({"env", "LC_ALL=C.UTF-8", "wmctrl", "-l"}).output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, desktop_number, host, title;
    fields >> id >> desktop_number >> host;
    if (std::strtoul(id.c_str(), nullptr, 16) != wrapper) continue;
    std::getline(fields >> std::ws, title);
    return title;
  }
  return {};
}

class TkDialogAnswerer {
 public:
  TkDialogAnswerer() : state_(std::make_shared<State>()) { schedule(state_); }
  ~TkDialogAnswerer() { state_->stopped = true; }
  TkDialogAnswerer(const TkDialogAnswerer&) = delete;
  TkDialogAnswerer& operator=(const TkDialogAnswerer&) = delete;

  // The button that answers every message box from now on ("ok" unless told).
  void press_in_message_boxes(std::string button) { state_->button = std::move(button); }
  // Picks, in every file dialog from now on, the first filter whose label begins with this text
  // from the dialog's menu, before the dialog is seen and answered.
  void choose_filter(std::string label) { state_->filter = std::move(label); }
  // Queues the answer to the next file dialog: the paths to pick, or none to cancel. A file
  // dialog with no answer queued is cancelled.
  void answer_file_dialog(std::vector<std::string> paths) {
    state_->file_answers.push_back(std::move(paths));
  }

  const std::vector<SeenMessageBox>& message_boxes() const { return state_->message_boxes; }
  const std::vector<SeenFileDialog>& file_dialogs() const { return state_->file_dialogs; }

 private:
  struct State {
    bool stopped = false;
    std::string button = "ok";
    std::string filter;
    std::deque<std::vector<std::string>> file_answers;
    std::vector<SeenMessageBox> message_boxes;
    std::vector<SeenFileDialog> file_dialogs;
  };

  static void schedule(const std::shared_ptr<State>& state) {
    tk::after(std::chrono::milliseconds(20), [state] {
      if (state->stopped) {
        return;
      }
      // First, as pressing a button may wait for a further dialog, which must be answered too.
      schedule(state);
      for (const tk::Interp& interp : tk::Interp::all()) {
        visit(*state, interp.root());
      }
    });
  }

  static void visit(State& state, const tk::Widget& widget) {
    for (const tk::Widget& child : widget.children()) {
      if (!on_screen(child)) {
        continue;
      }
      const std::string name = child.winfo("name");
      if (name == "__tk__messagebox") {
        answer_message_box(state, child);
      } else if (name == "__tk_filedialog") {
        // The dialog's own boxes (a refused name) come first; it waits for them.
        const tk::Widget box = child.child("__tk__messagebox");
        if (on_screen(box)) {
          answer_message_box(state, box);
        } else {
          answer_file_dialog(state, child);
        }
      } else {
        visit(state, child);
      }
    }
  }

  static bool on_screen(const tk::Widget& widget) {
    return widget.exists() && widget.winfo("viewable") == "1";
  }

  static void answer_message_box(State& state, const tk::Widget& box) {
    const std::string icon = box.child("bitmap").cget("-image");
    const std::string prefix = "::tk::icons::";
    state.message_boxes.push_back({box.path(), box.run({"wm", "title", box}),
                                   box.child("msg").cget("-text"),
                                   icon.starts_with(prefix) ? icon.substr(prefix.size()) : icon,
                                   window_manager_title(box)});
    box.child(state.button).call({"invoke"});
  }

  static void answer_file_dialog(State& state, const tk::Widget& dialog) {
    const tk::Widget contents = dialog.child("contents").child("f2");
    const bool multiple =
        dialog.interp().call({"set", "::tk::dialog::file::__tk_filedialog(-multiple)"}) == "1";
    if (!state.filter.empty()) {
      contents.child("menu").child("m").call({"invoke", state.filter + "*"});
      // The dialog fills its list when idle.
      dialog.interp().update_idletasks();
    }
    state.file_dialogs.push_back({dialog.run({"wm", "title", dialog}),
                                  contents.child("menu").cget("-text"), multiple,
                                  listed_names(dialog), window_manager_title(dialog), captions(dialog)});
    std::vector<std::string> paths;
    if (!state.file_answers.empty()) {
      paths = std::move(state.file_answers.front());
      state.file_answers.pop_front();
    }
    if (paths.empty()) {
      contents.child("cancel").call({"invoke"});
      return;
    }
    // A multiple-choice dialog reads its entry as a Tcl list of names; a single one as one name.
    tk::Word::List names(paths.begin(), paths.end());
    const tk::Word entry_text = multiple ? tk::Word(std::move(names)) : tk::Word(paths.front());
    const tk::Widget entry = contents.child("ent");
    entry.call({"delete", 0, "end"});
    entry.call({"insert", 0, entry_text});
    contents.child("ok").call({"invoke"});
  }

  static std::vector<std::string> captions(const tk::Widget& dialog) {
    const tk::Widget contents = dialog.child("contents");
    std::vector<std::string> texts;
    for (const tk::Widget& part : {contents.child("f1").child("lab"), contents.child("f2").child("lab"),
                                   contents.child("f2").child("lab2"), contents.child("f2").child("ok"),
                                   contents.child("f2").child("cancel")})
      if (part.exists()) texts.push_back(part.cget("-text"));
    return texts;
  }

  // The first widget of that class at or below `widget`.
  static tk::Widget find_class(const tk::Widget& widget, const std::string& window_class) {
    if (widget.winfo("class") == window_class) return widget;
    for (const tk::Widget& child : widget.children()) {
      const tk::Widget found = find_class(child, window_class);
      if (!found.empty()) return found;
    }
    return {};
  }

  // The texts drawn in the dialog's icon list (a canvas), one per file or folder.
  static std::vector<std::string> listed_names(const tk::Widget& dialog) {
    const tk::Widget canvas = find_class(dialog.child("contents").child("icons"), "Canvas");
    std::vector<std::string> names;
    for (const std::string& item : canvas.interp().call_list({canvas.path(), "find", "withtag", "text"})) {
      names.push_back(canvas.call({"itemcget", item, "-text"}));
    }
    return names;
  }

  std::shared_ptr<State> state_;
};

}  // namespace lumastra::test
