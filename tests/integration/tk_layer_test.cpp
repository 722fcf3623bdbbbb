// The toolkit layer against a real Tk on the test desktop's X server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/tk_dialogs.hpp"
#include "tk/dialogs.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"
#include "tk/variable.hpp"
#include "tk/widget.hpp"

namespace lumastra::tk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Calls initialize once for the whole suite, before any interpreter is made. Each test gets a
// scratch folder only if it asks for one.
class TkLayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The tests pass non-ASCII text everywhere and need a UTF-8 locale. The suite stops here if
    // the system lacks one.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    initialize("tk_layer_test");
  }

  void TearDown() override {
    // The folder is removed only when the test asked for it through scratch().
    if (!scratch_.empty()) {
      fs::remove_all(scratch_);
    }
  }

  // Created on first use, named by pid and test name so runs and tests do not collide. Later calls
  // return the same path.
  const fs::path& scratch() {
    if (scratch_.empty()) {
      scratch_ = fs::temp_directory_path() /
                 ("lumastra-tk-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
      fs::create_directories(scratch_);
    }
    return scratch_;
  }

  // Runs the loop until `task`, queued now, has asked it to end.
  static void run_until_done(std::function<void()> task) {
    // Queued at 0ms, the task runs on the loop's first turn. run_loop returns once the task, or
    // something it schedules, calls request_end.
    after(0ms, std::move(task));
    run_loop();
  }

 private:
  fs::path scratch_;
};

// Builds a nested tree from option tables and reads it back through Tk. Paths join the names with
// dots under the root. A nested option value is sent as a Tcl list: a font of "Segoe UI", 14,
// "bold" reads back as "{Segoe UI} 14 bold", and a pady of {0, 8} reads back as "0 8".
TEST_F(TkLayerTest, WidgetTreeBuiltFromOptionTablesReadsBack) {
  const Interp interp = Interp::create();
  const Widget root = interp.root();
  root.title("Korvelle Uploader");
  root.geometry("380x320");
  root.resizable(false, false);

  const Widget main_container =
      root.frame("main_container", {{"-bg", "#ffffff"}})
          .pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 4}, {"-pady", 4}});
  const Widget header =
      main_container
          .frame("header_container", {{"-bg", "#ffffff"}, {"-relief", "flat"}, {"-bd", 1}})
          .pack({{"-fill", "x"}, {"-pady", {0, 8}}});
  const Widget title = header
                           .label("title_label", {{"-text", "Korvelle Ekran Yakalama"},
                                                  {"-font", {"Segoe UI", 14, "bold"}},
                                                  {"-bg", "#ffffff"},
                                                  {"-fg", "#1976d2"}})
                           .pack({{"-side", "left"}});
  int clicks = 0;
  const Widget upload = header.button("upload_btn", {{"-text", "📤 Tek Resim"},
                                                     {"-command", [&clicks] { ++clicks; }},
                                                     {"-padx", 12}})
                            .pack({{"-side", "left"}, {"-padx", {0, 6}}});
  // An empty name leaves the path to the layer. The test checks only that the widget exists and
  // comes third among the header's children, in creation order.
  const Widget hint = header.label("", {{"-text", "veya tıklayarak dosya seçin"}});

  EXPECT_EQ(main_container.path(), ".main_container");
  EXPECT_EQ(title.path(), ".main_container.header_container.title_label");
  EXPECT_EQ(root.winfo("class"), "Tk");
  EXPECT_EQ(upload.winfo("class"), "Button");
  EXPECT_TRUE(hint.exists());
  EXPECT_EQ(hint.cget("-text"), "veya tıklayarak dosya seçin");

  // A Widget among run's arguments stands for its path.
  EXPECT_EQ(root.run({"wm", "title", root}), "Korvelle Uploader");
  EXPECT_EQ(root.run({"wm", "resizable", root}), "0 0");
  EXPECT_EQ(header.cget("-bg"), "#ffffff");
  EXPECT_EQ(header.cget("-relief"), "flat");
  EXPECT_EQ(title.cget("-font"), "{Segoe UI} 14 bold");
  EXPECT_EQ(upload.cget("-text"), "📤 Tek Resim");

  const std::vector<std::string> header_packing = root.run_list({"pack", "info", header});
  const std::vector<std::string> upload_packing = root.run_list({"pack", "info", upload});
  // IsSupersetOf is used because pack info also lists options the test did not set.
  EXPECT_THAT(header_packing, ::testing::IsSupersetOf({"-fill", "x", "-pady", "0 8"}));
  EXPECT_THAT(upload_packing, ::testing::IsSupersetOf({"-side", "left", "-padx", "0 6"}));

  std::vector<std::string> children;
  for (const Widget& child : header.children()) {
    children.push_back(child.path());
  }
  EXPECT_THAT(children, ::testing::ElementsAre(title.path(), upload.path(), hint.path()));

  // invoke runs the C++ lambda through its Tcl command. clicks is captured by reference, so two
  // invokes give 2.
  upload.call({"invoke"});
  upload.call({"invoke"});
  EXPECT_EQ(clicks, 2);

  upload.configure({{"-bg", "#2196f3"}, {"-activebackground", "#1976d2"}});
  EXPECT_EQ(upload.cget("-activebackground"), "#1976d2");

  const Widget toolbar = main_container.frame("toolbar", {{"-height", 45}});
  // With propagation off, the frame keeps its own 45-pixel height and pack reports 0.
  toolbar.pack_propagate(false);
  EXPECT_EQ(root.run({"pack", "propagate", toolbar}), "0");
}

TEST_F(TkLayerTest, WithoutDisplayCreationFailsWithTkMessage) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  const std::string saved = display;
  ::unsetenv("DISPLAY");
  // Without DISPLAY, Tk's own message, which names the variable, comes back as an Error.
  EXPECT_THAT([] { Interp::create(); }, ::testing::ThrowsMessage<Error>(HasSubstr("DISPLAY")));
  ::setenv("DISPLAY", saved.c_str(), 1);
  // After DISPLAY is restored, creation works again, so the earlier failure was due to the missing
  // display alone.
  EXPECT_TRUE(Interp::create().alive());
}

TEST_F(TkLayerTest, CheckbuttonVariableFollowsTheBox) {
  const Interp interp = Interp::create();
  const Widget dialog = interp.root().toplevel("settings_window");
  // The Variable is tied to the dialog and starts true. Invoking the box clears it, and set(1)
  // reads back as "1".
  const Variable copy_var(dialog, true);
  const Widget check = dialog.checkbutton("copy_check", {{"-variable", copy_var}});

  EXPECT_TRUE(copy_var.get_bool());
  check.call({"invoke"});
  EXPECT_FALSE(copy_var.get_bool());
  copy_var.set(1);
  EXPECT_EQ(copy_var.get(), "1");

  dialog.destroy();
  // Once the dialog is destroyed, its variable is no longer a Tcl global.
  EXPECT_THAT(interp.call_list({"info", "globals", copy_var.name()}), ::testing::IsEmpty());
}

// The text holds Tcl command brackets, a dollar sign, braces, quotes, a semicolon, a backslash,
// multibyte characters and an embedded NUL. Every route must return it byte for byte. The marker
// file proves that the [exec touch] inside it was never run.
TEST_F(TkLayerTest, HostileTextCrossesEveryWayByteExactAndIsNeverEvaluated) {
  const fs::path marker = scratch() / "pwned";
  // The trailing NUL would cut a C string short, so the comparisons also check that the full
  // length crosses.
  const std::string hostile = "[exec touch " + marker.string() + "] $x {y} \"q\" ; ğüşİ 📷\n\\}{ ✅" +
                              std::string(1, '\0');

  const Interp interp = Interp::create();
  const Widget root = interp.root();
  const Widget label = root.label("label", {{"-text", hostile}});
  EXPECT_EQ(label.cget("-text"), hostile);

  const Widget text = root.text("link_text");
  text.call({"insert", "end", hostile});
  EXPECT_EQ(text.call({"get", "1.0", "end-1c"}), hostile);

  root.title(hostile);
  EXPECT_EQ(root.run({"wm", "title", root}), hostile);

  // The leading "-displayof ." looks like an option to the clipboard command. The test expects it
  // stored as plain text.
  const std::string option_like = "-displayof . " + hostile;
  root.clipboard_clear();
  root.clipboard_append(option_like);
  EXPECT_EQ(root.run({"clipboard", "get"}), option_like);

  std::vector<std::string> received;
  // %d hands the event's data to the callback as one argument, which must arrive unchanged.
  label.bind("<<Drop>>", {"%d"}, [&received](const Args& args) { received = args; });
  label.pack();
  interp.update();  // Tk delivers events only to windows that are on the screen
  label.run({"event", "generate", label, "<<Drop>>", "-data", hostile});
  EXPECT_THAT(received, ::testing::ElementsAre(hostile));

  // Splitting the result must keep the hostile text as a single element beside "two words".
  const std::vector<std::string> list = interp.call_list({"list", hostile, "two words"});
  EXPECT_THAT(list, ::testing::ElementsAre(hostile, "two words"));

  EXPECT_FALSE(fs::exists(marker));
}

// Creating a button with a bad option must throw Tcl's message, leave no widget behind and remove
// the callback command registered for -command. That command's name starts with lumastra_callback,
// and callbacks() counts such commands before and after.
TEST_F(TkLayerTest, FailedCommandThrowsTclMessageAndLeavesNoCallbackBehind) {
  const Interp interp = Interp::create();
  const Widget root = interp.root();
  const auto callbacks = [&] {
    return interp.call_list({"info", "commands", "lumastra_callback*"});
  };
  const std::size_t before = callbacks().size();

  try {
    root.button("broken", {{"-command", [] {}}, {"-nosuch", 1}});
    FAIL() << "the bad option was accepted";
  } catch (const Error& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("unknown option \"-nosuch\""));
  }
  EXPECT_FALSE(root.child("broken").exists());
  EXPECT_EQ(callbacks().size(), before);

  EXPECT_THROW(interp.call({"no_such_command"}), Error);
  // Calling an unknown command and reading an option of a missing widget both throw.
  EXPECT_THROW(root.child("missing").cget("-text"), Error);
}

// The button's command and the binding each hold a copy of the shared_ptr. After reset they are
// its only owners, so an expired weak_ptr shows that destroying the window dropped both callbacks.
// The root still exists, so the interpreter stays alive.
TEST_F(TkLayerTest, CallbacksGoWithTheirWidget) {
  const Interp interp = Interp::create();
  auto captured = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = captured;
  const Widget window = interp.root().toplevel("result");
  const Widget close_btn =
      window.button("close_btn", {{"-command", [window, captured] { window.destroy(); }}});
  window.bind("<Escape>", [captured] {});
  captured.reset();
  const std::string command = close_btn.cget("-command");
  ASSERT_THAT(interp.call_list({"info", "commands", command}), ::testing::SizeIs(1));

  // The button's command destroys the window that owns it, while it runs.
  close_btn.call({"invoke"});

  EXPECT_FALSE(window.exists());
  EXPECT_THAT(interp.call_list({"info", "commands", command}), ::testing::IsEmpty());
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(interp.alive());
}

// Failures from four places are only written to stderr: a widget command, a Tk script, a timed
// task and a posted task. The loop keeps running after each one.
TEST_F(TkLayerTest, ThrowingCallbackIsReportedAndTheLoopGoesOn) {
  const Interp interp = Interp::create();
  const Widget button = interp.root().button(
      "b", {{"-command", [] { throw std::runtime_error("boom in a button"); }}});
  bool loop_went_on = false;

  ::testing::internal::CaptureStderr();
  run_until_done([&] {
    button.call({"invoke"});
    // A Tcl error raised from an after script goes to Tk's background error reporting, which the
    // test expects on stderr.
    interp.call({"after", 0, {"error", "boom in a Tk script"}});
    after(0ms, [] { throw std::runtime_error("boom in a timed task"); });
    post([] { throw std::logic_error("boom in a posted task"); });
    // A script's error is reported when the loop is next idle: end at an idle turn queued
    // after it, or a loaded machine that fires both timers in one pass ends before the report.
    after(10ms, [&] {
      interp.call({"after", "idle", [&] {
                     loop_went_on = true;
                     request_end();
                   }});
    });
  });
  const std::string errors = ::testing::internal::GetCapturedStderr();

  // loop_went_on is set only by the idle task, which runs after every failing task has been
  // reported.
  EXPECT_TRUE(loop_went_on);
  EXPECT_THAT(errors, HasSubstr("boom in a button"));
  EXPECT_THAT(errors, HasSubstr("boom in a timed task"));
  EXPECT_THAT(errors, HasSubstr("boom in a posted task"));
  EXPECT_THAT(errors, HasSubstr("boom in a Tk script"));
}

// The poster thread sleeps 200ms first, so the loop is likely already waiting with nothing to do.
// The posted task must wake it and run on the thread that runs the loop.
TEST_F(TkLayerTest, PostFromAnotherThreadWakesTheLoopAndRunsOnTheUiThread) {
  const Interp interp = Interp::create();
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  std::thread poster;

  // The poster starts once the loop runs and posts while the loop sleeps with nothing to do.
  run_until_done([&] {
    poster = std::thread([&] {
      std::this_thread::sleep_for(200ms);
      post([&] {
        ran_on = std::this_thread::get_id();
        request_end();
      });
    });
  });
  // The thread is joined only after run_loop has returned, which happens once the posted task has
  // called request_end.
  poster.join();

  EXPECT_EQ(ran_on, ui_thread);
}

TEST_F(TkLayerTest, TimedTaskOutlivesTheRootWindowItWasQueuedFrom) {
  const Interp gone = Interp::create();
  // other keeps a root window alive, so the loop does not end by itself before the timer fires.
  const Interp other = Interp::create();
  ::testing::internal::CaptureStderr();
  gone.root().destroy();

  EXPECT_FALSE(gone.alive());
  EXPECT_FALSE(gone.root().exists());
  // A second destroy of a root that is already gone does not throw. Creating a widget under it
  // does.
  gone.root().destroy();
  EXPECT_THROW(gone.root().label("late"), Error);

  bool ran = false;
  // A timed task is not tied to any root, so it still runs after the root it was queued from is
  // gone.
  after(10ms, [&] {
    ran = true;
    request_end();
  });
  run_loop();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(other.alive());
  // What Tk itself still had queued for the destroyed root fails silently.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Each root records its title and destroys itself on its first <Map>. run_loop then returns with
// no request_end, because no root is left. Both roots map in the same loop, in no fixed order.
TEST_F(TkLayerTest, OneLoopServesEveryRootAndEndsWhenNoneIsLeft) {
  Interp first = Interp::create();
  Interp second = Interp::create();
  std::vector<std::string> mapped;
  for (const Interp* interp : {&first, &second}) {
    const Widget root = interp->root();
    root.title(interp == &first ? "first" : "second");
    // The root is captured by value, so the handle stays usable inside the callback after the loop
    // variable is gone.
    root.bind("<Map>", [&mapped, root] {
      mapped.push_back(root.run({"wm", "title", root}));
      root.destroy();
    });
  }

  run_loop();

  EXPECT_THAT(mapped, ::testing::UnorderedElementsAre("first", "second"));
  EXPECT_FALSE(first.alive());
  EXPECT_FALSE(second.alive());
}

// request_end alone stops the loop, and both interpreters stay alive afterwards.
TEST_F(TkLayerTest, RequestEndStopsTheLoopWhileWindowsRemain) {
  const Interp first = Interp::create();
  const Interp second = Interp::create();
  run_until_done([] { request_end(); });
  EXPECT_TRUE(first.alive());
  EXPECT_TRUE(second.alive());
}

TEST_F(TkLayerTest, LastHandleDeletesTheInterpreterAndItsRootWindow) {
  // Interp::all counts the live interpreters, and the comparisons are relative to the count before
  // the test.
  const std::size_t before = Interp::all().size();
  {
    const Interp dropped = Interp::create();
    EXPECT_EQ(Interp::all().size(), before + 1);
  }
  EXPECT_EQ(Interp::all().size(), before);

  // Only a callback of the interpreter holds it, and lets go of it while it runs. The loop
  // can end by itself only once that interpreter's root window is gone.
  {
    // Once the block ends, the binding's copy of the holder is the only owner of the Interp. The
    // reset inside the callback drops that last handle while the callback is running.
    auto holder = std::make_shared<std::optional<Interp>>(Interp::create());
    (*holder)->root().bind("<Map>", [holder] { holder->reset(); });
  }
  run_loop();
  // run_loop returning shows that the root went with the interpreter, and the count is back to
  // where it started.
  EXPECT_EQ(Interp::all().size(), before);
}

struct MessageBoxCase {
  MessageKind kind;
  std::string icon;
  bool with_parent;
};

// Gives failure messages a readable description of the case, such as "error box in a parent".
void PrintTo(const MessageBoxCase& message_case, std::ostream* out) {
  *out << message_case.icon << (message_case.with_parent ? " box in a parent" : " box");
}

class MessageBoxTest : public TkLayerTest, public ::testing::WithParamInterface<MessageBoxCase> {};

TEST_P(MessageBoxTest, ReturnsOnceTheUserAnswersIt) {
  const Interp interp = Interp::create();
  const Widget parent = interp.root().toplevel("settings_window");
  // The answerer answers the boxes that appear and records each one it sees. Both the title and
  // the text carry Tcl-special characters and emoji.
  test::TkDialogAnswerer answerer;
  const std::string text = "Dosya boyutu çok büyük! Maksimum: 10.0 MB [exec ls] 📷";
  const std::string title = "📋 Kopyalandı! [exec ls] $x {";

  if (GetParam().with_parent) {
    message_box(parent, GetParam().kind, title, text);
  } else {
    message_box(interp, GetParam().kind, title, text);
  }

  ASSERT_EQ(answerer.message_boxes().size(), 1U);
  const test::SeenMessageBox& seen = answerer.message_boxes().front();
  EXPECT_EQ(seen.title, title);
  // The title must reach both the box's -title and the name the window manager shows.
  EXPECT_EQ(seen.wm_name, title);
  EXPECT_EQ(seen.message, text);
  EXPECT_EQ(seen.icon, GetParam().icon);
  // The box window is created under its parent, or under the root when only the interpreter is
  // given.
  EXPECT_EQ(seen.path,
            GetParam().with_parent ? ".settings_window.__tk__messagebox" : ".__tk__messagebox");
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxTest,
                         ::testing::Values(MessageBoxCase{MessageKind::info, "information", false},
                                           MessageBoxCase{MessageKind::warning, "warning", false},
                                           MessageBoxCase{MessageKind::error, "error", true}),
                         [](const auto& test_case) {
                           // Builds the test name from the icon, with a suffix when the box has a
                           // parent, such as error_in_parent.
                           return test_case.param.icon +
                                  (test_case.param.with_parent ? "_in_parent" : "");
                         });

// A task run while a box waits for its answer asks for two more boxes: neither takes the place
// of the open one, which returns once answered; they follow it in turn, the one whose parent
// went meanwhile on the root window.
TEST_F(TkLayerTest, MessageBoxesAskedForWhileOneIsOpenFollowItInTurn) {
  const Interp interp = Interp::create();
  const Widget parent = interp.root().toplevel("result_window");
  const Widget gone = interp.root().toplevel("settings_window");
  test::TkDialogAnswerer answerer;
  bool asked = false;
  // The task runs inside the first box's wait for its answer. It asks for two more boxes and
  // destroys the third box's parent before either appears.
  after(0ms, [&] {
    message_box(parent, MessageKind::error, "Hata", "ikinci");
    message_box(gone, MessageKind::info, "Bilgi", "üçüncü");
    gone.destroy();
    asked = true;
  });

  message_box(interp, MessageKind::error, "Hata", "birinci");
  EXPECT_TRUE(asked);
  // Only the first box has been seen when message_box returns, so the other two did not open while
  // it was showing.
  ASSERT_EQ(answerer.message_boxes().size(), 1U);

  // A guard only: the two boxes come as soon as the loop runs.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  // Checks every 20ms until three boxes are seen or the deadline passes. A std::function lets the
  // task queue itself again by name.
  std::function<void()> wait_for_all = [&] {
    if (answerer.message_boxes().size() == 3 || std::chrono::steady_clock::now() > give_up) {
      request_end();
      return;
    }
    after(20ms, wait_for_all);
  };
  run_until_done(wait_for_all);

  using Seen = std::pair<std::string, std::string>;  // the text and the box's window
  std::vector<Seen> seen;
  for (const test::SeenMessageBox& box : answerer.message_boxes()) seen.emplace_back(box.message, box.path);
  // The second box opens under its parent window. The third opens on the root, because its parent
  // was destroyed.
  EXPECT_THAT(seen, ::testing::ElementsAre(Seen{"birinci", ".__tk__messagebox"},
                                           Seen{"ikinci", ".result_window.__tk__messagebox"},
                                           Seen{"üçüncü", ".__tk__messagebox"}));
}

TEST_F(TkLayerTest, FileDialogsReturnPickedPathsOrNothing) {
  const fs::path folder = scratch() / "Tatil fotoğrafları";
  fs::create_directories(folder);
  const std::string first = (folder / "deniz 📷 [1].png").string();
  const std::string second = (folder / "güneş $x.jpg").string();
  std::ofstream(first) << "png";
  std::ofstream(second) << "jpg";
  // The patterns are joined with commas in the filter line the dialog shows: "*.jpg *.jpeg"
  // becomes "(*.jpg,*.jpeg".
  const std::vector<FileType> types{{"Resim dosyaları", "*.jpg *.jpeg *.png *.gif *.bmp *.webp"},
                                    {"Tüm dosyalar", "*.*"}};
  const Interp interp = Interp::create();
  test::TkDialogAnswerer answerer;

  // Each answer is queued before the call it serves. An empty answer cancels, which gives nullopt
  // from open_file and an empty list from open_files.
  answerer.answer_file_dialog({first});
  EXPECT_EQ(open_file(interp, "📂 Resim dosyası seçin", types), first);
  answerer.answer_file_dialog({});
  EXPECT_EQ(open_file(interp, "Resim dosyası seçin", types), std::nullopt);
  answerer.answer_file_dialog({first, second});
  EXPECT_THAT(open_files(interp, "Resimleri seçin", types), ::testing::ElementsAre(first, second));
  answerer.answer_file_dialog({});
  EXPECT_THAT(open_files(interp, "Resimleri seçin", types), ::testing::IsEmpty());

  ASSERT_EQ(answerer.file_dialogs().size(), 4U);
  EXPECT_EQ(answerer.file_dialogs()[0].title, "📂 Resim dosyası seçin");
  EXPECT_EQ(answerer.file_dialogs()[0].wm_name, "📂 Resim dosyası seçin");
  EXPECT_EQ(answerer.file_dialogs()[1].wm_name, "Resim dosyası seçin");
  EXPECT_THAT(answerer.file_dialogs()[0].filter,
              ::testing::StartsWith("Resim dosyaları (*.jpg,*.jpeg,*.png,"));
  // Only open_files asks for a dialog that allows several picks.
  EXPECT_FALSE(answerer.file_dialogs()[0].multiple);
  EXPECT_TRUE(answerer.file_dialogs()[2].multiple);
}

// Tcl lists a byte that is not UTF-8 as the character of its code, a name that names nothing:
// the dialog refuses it, saying why, and stays open for another choice.
TEST_F(TkLayerTest, FileDialogsExplainWhyANameThatIsNotUtf8CannotBePicked) {
  const fs::path folder = scratch() / "bytes";
  fs::create_directories(folder);
  // Writes a file whose name contains bytes that are not valid UTF-8. as_read is the path as Tcl
  // lists it.
  std::ofstream(folder / "a\xFF\xFE b.png") << "png";
  const std::string as_read = (folder / "aÿþ b.png").string();
  // The dialog opens on the working folder.
  const fs::path before = fs::current_path();
  // The working folder is restored before any assertion can end the test early.
  fs::current_path(folder);
  const Interp interp = Interp::create();
  test::TkDialogAnswerer answerer;

  // The name is refused with a warning, the dialog stays open, and the empty answer then cancels
  // it. Each refusal therefore adds one more dialog to the record, for four in all and two warning
  // boxes.
  answerer.answer_file_dialog({as_read});
  answerer.answer_file_dialog({});
  EXPECT_EQ(open_file(interp, "Resim dosyası seçin", {{"Tüm dosyalar", "*"}}), std::nullopt);
  answerer.answer_file_dialog({as_read});
  EXPECT_THAT(open_files(interp, "Resimleri seçin", {{"Tüm dosyalar", "*"}}), ::testing::IsEmpty());

  fs::current_path(before);

  ASSERT_EQ(answerer.file_dialogs().size(), 4U);
  EXPECT_THAT(answerer.file_dialogs()[0].listed, ::testing::ElementsAre("aÿþ b.png"));
  ASSERT_EQ(answerer.message_boxes().size(), 2U);
  for (const test::SeenMessageBox& box : answerer.message_boxes()) {
    EXPECT_EQ(box.message, "\"" + as_read +
                               "\" dosyası bulunamadı.\n\nAdında UTF-8 olmayan baytlar bulunan bir dosya bu "
                               "pencereden seçilemez: dosyayı yeniden adlandırıp tekrar seçin.");
    EXPECT_EQ(box.icon, "warning");
  }
}

// Tk's file dialog speaks the language of the locale: Turkish under a Turkish one, English
// elsewhere. A name that names no file gets Tk's own refusal in that language, not the one for
// names with bytes that are not UTF-8.
TEST_F(TkLayerTest, FileDialogsSpeakTheLocalesLanguageAndRefuseAMissingNameInIt) {
  const fs::path folder = scratch() / "names";
  fs::create_directories(folder);
  const std::string missing = (folder / "yok ş.png").string();
  struct Case {
    const char* locale;
    std::vector<std::string> captions;
    std::string refusal;
  };
  const Case cases[] = {
      {"tr_TR.UTF-8", {"Klasör:", "Dosya adı:", "Dosya türü:", "Aç", "İptal"}, "\"" + missing + "\" dosyası bulunamadı."},
      {"C.UTF-8", {"Directory:", "File name:", "Files of type:", "Open", "Cancel"}, "File \"" + missing + "\" does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // LC_ALL is set before the interpreter is made, and the test expects the dialog's captions in
    // that locale's language.
    const test::ScopedEnv locale("LC_ALL", c.locale);
    const Interp interp = Interp::create();
    test::TkDialogAnswerer answerer;
    answerer.answer_file_dialog({missing});
    answerer.answer_file_dialog({});
    // A name that names no file gets Tk's own refusal, then the empty answer cancels.
    EXPECT_EQ(open_file(interp, "Resim dosyası seçin", {{"Tüm dosyalar", "*"}}), std::nullopt);
    ASSERT_EQ(answerer.file_dialogs().size(), 2U);
    EXPECT_EQ(answerer.file_dialogs()[0].captions, c.captions);
    ASSERT_EQ(answerer.message_boxes().size(), 1U);
    EXPECT_EQ(answerer.message_boxes()[0].message, c.refusal);
  }
}

TEST_F(TkLayerTest, PhotoFromRgbaPixelsBelongsToItsLabel) {
  // A 3×2 image, four bytes per pixel in row order. Pixel (1,0) is green and reads back as "0 255
  // 0". Pixel (1,1) has alpha 0 and reports transparency 1.
  const std::vector<std::uint8_t> rgba{
      255, 0,   0,   255,  0, 255, 0, 255,  0,   0,   255, 255,  // red, green, blue
      255, 255, 255, 255,  0, 0,   0, 0,    128, 128, 128, 255,  // white, clear, grey
  };
  const Interp interp = Interp::create();
  const Widget preview =
      interp.root().label("image_label", {{"-image", RgbaPixels{3, 2, rgba}}, {"-bg", "#f8f9fa"}});
  const std::string photo = preview.cget("-image");

  EXPECT_EQ(interp.call({"image", "type", photo}), "photo");
  EXPECT_EQ(interp.call({"image", "width", photo}), "3");
  EXPECT_EQ(interp.call({"image", "height", photo}), "2");
  EXPECT_EQ(interp.call({photo, "get", 1, 0}), "0 255 0");
  EXPECT_EQ(interp.call({photo, "get", 2, 1}), "128 128 128");
  EXPECT_EQ(interp.call({photo, "transparency", "get", 1, 1}), "1");
  EXPECT_EQ(interp.call({photo, "transparency", "get", 0, 1}), "0");

  preview.destroy();
  // Destroying the label also deletes its photo.
  EXPECT_THAT(interp.call_list({"image", "names"}), ::testing::Not(::testing::Contains(photo)));

  // One byte short of 3·2·4 = 24 must throw, and must leave no image whose name contains lumastra.
  const std::vector<std::uint8_t> short_of_bytes(3 * 2 * 4 - 1);
  EXPECT_THROW(interp.root().label("bad", {{"-image", RgbaPixels{3, 2, short_of_bytes}}}), Error);
  EXPECT_THAT(interp.call_list({"image", "names"}),
              ::testing::Each(::testing::Not(HasSubstr("lumastra"))));
}

TEST_F(TkLayerTest, WindowsFontsMapToRealFacesWithColourEmoji) {
  const Interp interp = Interp::create();
  // Without a character, this returns the face Tk uses for the font. With one, it returns the face
  // that would draw that character.
  const auto family = [&](const Word& font, std::string_view character = {}) {
    if (character.empty()) {
      return interp.call({"font", "actual", font, "-family"});
    }
    return interp.call({"font", "actual", font, "-family", "--", character});
  };
  // The Windows face names map to DejaVu faces, and emoji are drawn from Noto Color Emoji.
  EXPECT_EQ(family({"Segoe UI", 10}), "DejaVu Sans");
  EXPECT_EQ(family({"Segoe UI", 14, "bold"}), "DejaVu Sans");
  EXPECT_EQ(family({"Consolas", 10}), "DejaVu Sans Mono");
  EXPECT_EQ(family({"Segoe UI", 10}, "📷"), "Noto Color Emoji");
  // An emoji that DejaVu Sans lacks but a serif face has: left alone, fontconfig would pick
  // that face and Tk would draw an outline.
  EXPECT_EQ(family({"Segoe UI", 10}, "⤴"), "Noto Color Emoji");
}

// Where emoji are drawn as pictures (the Windows program), a text's leading emoji becomes a
// photo as large as the widget's font, left of the rest; every other text stays as given.
class EmojiPicturesTest : public TkLayerTest {
 protected:
  static constexpr std::uint8_t kRed[4] = {255, 0, 0, 255};

  // Records each code point it is asked for and returns no pixels for kMissing. Any other code
  // point gets a size×size red square, kept in the fixture with one buffer per size.
  void SetUp() override {
    draw_emoji_as_pictures([this](char32_t code_point, int size) {
      asked.push_back(code_point);
      if (code_point == kMissing) return RgbaPixels{};
      auto& square = squares[size];
      square.resize(static_cast<std::size_t>(size) * size * 4);
      for (std::size_t i = 0; i < square.size(); ++i) square[i] = kRed[i % 4];
      return RgbaPixels{size, size, square};
    });
  }
  void TearDown() override {
    // An empty drawer turns picture drawing off again, so later tests see plain text.
    draw_emoji_as_pictures({});
    TkLayerTest::TearDown();
  }

  static constexpr char32_t kMissing = 0x1F680;  // 🚀: no picture of it
  std::vector<char32_t> asked;
  std::map<int, std::vector<std::uint8_t>> squares;
};

TEST_F(EmojiPicturesTest, LeadingEmojiBecomesAPictureOfTheFontsSize) {
  const Interp interp = Interp::create();
  const Widget root = interp.root();
  struct Case {
    const char* kind;
    Options options;
    std::string text;     // shown beside the picture
    char32_t picture;     // 0: none
  };
  // The picture is square and as large as the font in pixels. The blank after the emoji is dropped
  // from the button's text, whose padx is nonzero, and kept in the labels and the checkbutton.
  const Case cases[] = {
      // Tk parts picture and text by the padding: the text's blank goes where that is as wide.
      {"button", {{"-text", "📤 Tek Resim"}, {"-font", {"Segoe UI", 9, "bold"}}, {"-padx", 12}}, "Tek Resim", 0x1F4E4},
      {"label", {{"-text", "🖼️ Lumastra"}, {"-font", {"Segoe UI", 18, "bold"}}}, " Lumastra", 0x1F5BC},
      {"checkbutton", {{"-text", "📋 Tümü"}, {"-font", {"Segoe UI", 11}}}, " Tümü", 0x1F4CB},
      {"label", {{"-text", "📷"}, {"-font", {"Segoe UI", 16}}}, "", 0x1F4F7},
      // Basic-plane symbols, an emoji after the start, a caller's own image: as given.
      {"label", {{"-text", "⚙ Ayarlar"}, {"-font", {"Segoe UI", 10}}}, "⚙ Ayarlar", 0},
      {"label", {{"-text", "Dosya: 📤.png"}}, "Dosya: 📤.png", 0},
      {"label", {{"-text", "📷"}, {"-image", RgbaPixels{1, 1, kRed}}}, "📷", 0},
      // No picture to be had: the emoji stays for the font.
      {"label", {{"-text", "🚀 Sistem"}}, "🚀 Sistem", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "w" + std::to_string(++n);
    const std::string kind = c.kind;
    const Widget made = kind == "button"        ? root.button(name, c.options)
                        : kind == "checkbutton" ? root.checkbutton(name, c.options)
                                                : root.label(name, c.options);
    EXPECT_EQ(made.cget("-text"), c.text);
    const std::string image = made.cget("-image");
    if (c.picture == 0) {
      EXPECT_THAT(image, ::testing::Not(HasSubstr("lumastra_emoji")));
      continue;
    }
    // font actual -size gives points, so appending "p" lets winfo pixels turn it into pixels; 9
    // points becomes whatever 9p is on this screen.
    const std::string font_pixels = interp.call({"winfo", "pixels", ".", interp.call({"font", "actual", made.cget("-font"), "-size"}) + "p"});
    EXPECT_EQ(interp.call({"image", "width", image}), font_pixels);
    EXPECT_EQ(interp.call({"image", "height", image}), font_pixels);
    EXPECT_EQ(made.cget("-compound"), "left");
    // The last code point the drawer was asked for must be this text's leading emoji.
    EXPECT_EQ(asked.back(), c.picture);
  }
}

// Texts that keep the same leading emoji and font reuse one picture, so the drawer is asked once.
// A text without an emoji drops the picture. Changing an unrelated option leaves the text as it
// was.
TEST_F(EmojiPicturesTest, ChangedTextsKeepOnePicturePerEmojiAndSizeAndDropItWithTheEmoji) {
  const Interp interp = Interp::create();
  const Widget line = interp.root().label("line", {{"-text", "📤 a.png (%0)"}, {"-font", {"Segoe UI", 9}}});
  const std::string picture = line.cget("-image");
  for (int percent = 1; percent <= 3; ++percent) {
    line.configure({{"-text", "📤 a.png (%" + std::to_string(percent) + ")"}});
    EXPECT_EQ(line.cget("-image"), picture);
  }
  EXPECT_EQ(line.cget("-text"), " a.png (%3)");
  EXPECT_EQ(asked.size(), 1u);
  line.configure({{"-text", "Tamamlandı"}});
  EXPECT_EQ(line.cget("-image"), "");
  EXPECT_EQ(line.cget("-text"), "Tamamlandı");
  line.configure({{"-fg", "#212529"}});
  EXPECT_EQ(line.cget("-text"), "Tamamlandı");
}

TEST_F(EmojiPicturesTest, ATextWidgetTakesTheLeadingEmojiOfEachPieceAsAPicture) {
  const Interp interp = Interp::create();
  const Widget info = interp.root().text("info", {{"-font", {"Segoe UI", 10}}});
  for (const char* piece : {"📋 Hata Bilgileri:\n", "• Dosya: 📤.png\n", "🚀 Sistem\n"}) info.append_text(piece);
  // "end - 1 chars" leaves out the newline that Tk always keeps at the end. Only the first piece's
  // leading emoji is gone from the text; the rocket has no picture and stays.
  EXPECT_EQ(info.call({"get", "1.0", "end - 1 chars"}), " Hata Bilgileri:\n• Dosya: 📤.png\n🚀 Sistem\n");
  const std::string images = info.call({"dump", "-image", "1.0", "end"});
  // The picture is named after its code point in hex and sits at index 1.0, where the first piece
  // begins.
  EXPECT_THAT(images, HasSubstr("lumastra_emoji_1f4cb_"));
  EXPECT_THAT(images, HasSubstr(" 1.0"));
  EXPECT_THAT(images, ::testing::Not(HasSubstr("1f4e4")));
}

TEST_F(EmojiPicturesTest, ThePictureShowsLeftOfTheTextOnTheScreen) {
  const Interp interp = Interp::create();
  const Widget root = interp.root();
  root.title("emoji pictures");
  root.geometry("300x80");
  root.configure({{"-bg", "#e0e0e0"}});
  root.button("upload_btn", {{"-text", "📤 Tek Resim"}, {"-font", {"Segoe UI", 9, "bold"}}, {"-bg", "#2196f3"},
                             {"-fg", "#ffffff"}, {"-padx", 12}})
      .pack({{"-padx", 20}, {"-pady", 20}});
  // 9p is the button font's size, which the picture's sides must match on screen.
  const int size = std::stoi(interp.call({"winfo", "pixels", ".", "9p"}));
  // Moves the pointer away, so a hover does not switch the button to its active colours before the
  // screenshot.
  desktop::move_pointer_away();
  std::optional<desktop::Box> picture;
  std::optional<desktop::Box> text;
  // Tries up to 100 times until the window is viewable and both the red picture and the white text
  // are found in a screenshot.
  for (int i = 0; i < 100 && !(picture && text); ++i) {
    interp.update();
    const std::vector<desktop::Window> windows = desktop::windows_titled("emoji pictures");
    if (windows.empty() || !windows.front().viewable) continue;
    const image::Rgba shot = desktop::screenshot(windows.front());
    picture = desktop::find_colour(shot, 0xff0000);
    text = desktop::find_colour(shot, 0xffffff);
  }
  ASSERT_TRUE(picture && text);
  // The red box must end left of where the white text begins, and measure the font size on each
  // side.
  EXPECT_LT(picture->right, text->left);
  EXPECT_EQ(picture->right - picture->left + 1, size);
  EXPECT_EQ(picture->bottom - picture->top + 1, size);
}

}  // namespace
}  // namespace lumastra::tk
