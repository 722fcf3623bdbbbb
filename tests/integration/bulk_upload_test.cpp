/*
 * Drives the bulk upload flow against the test image host and checks what a user and the host
 * would see. Files are either picked through an answered Tk file dialog or handed straight to
 * `upload_multiple_images`; each test then serves the event loop until uploads end and checks the
 * host's request log, captured console output, the progress window, the results window or summary
 * box, the clipboard and the opened link. `ProgressWatch` samples the progress window from a 5 ms
 * Tk timer while the flow runs, keeps each distinct state and answers the summary box after a
 * hold. `BulkUploadTest` notes the host's request count in `SetUp`, so `new_requests` and
 * `sent_names` cover only the current test.
 */
#include <charconv>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "desktop_dpi.hpp"
#include "file_text.hpp"
#include "hosted_app_test.hpp"
#include "tk_dialogs.hpp"
#include "upload/naming.hpp"
#include "xclip.hpp"
#include "output_and_packing.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::tk::Widget;
using lumastra::test::SeenMessageBox;
using namespace std::chrono_literals;

const std::string kBulkButton = ".main_container.toolbar_container.toolbar.left_buttons.bulk_upload_btn";
const std::string kProgressTitle = "📁 Toplu Yükleme";
const std::string kResultsTitle = "✅ Toplu Yükleme Tamamlandı";

// Returns the first direct child of the root with class "Lumastra" whose window title equals
// `title` exactly, emoji included. It returns nullopt once the interpreter is gone, so it can
// still be asked after the application destroyed its root.
std::optional<Widget> toplevel_titled(const lumastra::tk::Interp& interp, const std::string& title) {
  if (!interp.alive()) return std::nullopt;
  for (const Widget& child : interp.root().children())
    if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == title) return child;
  return std::nullopt;
}

// The three visible texts of the progress window. Defaulted `==` compares field by field; the
// watch uses it to drop repeated samples, and the tests use it to compare whole expected lists.
struct ProgressState {
  std::string info;
  std::string file;
  std::string bar;
  bool operator==(const ProgressState&) const = default;
};

// Lets gtest print a mismatching state as "{info | file | bar}".
std::ostream& operator<<(std::ostream& out, const ProgressState& state) {
  return out << "{" << state.info << " | " << state.file << " | " << state.bar << "}";
}

ProgressState read_progress(const Widget& window) {
  const Widget frame = window.child("progress_frame");
  // The bar moves within a file too; the files it counts are its whole part.
  const std::string value = frame.child("progress_bar").cget("-value");
  // `from_chars` leaves `bar` at 0 when the text does not start with a number. A value of "2.73"
  // becomes 2.73 and then "2" through the int cast.
  double bar = 0;
  std::from_chars(value.data(), value.data() + value.size(), bar);
  return {frame.child("progress_info").cget("-text"), frame.child("current_file_label").cget("-text"),
          std::to_string(static_cast<int>(bar))};
}

// Reads the progress window from a timer every few milliseconds, which the flow lets run in
// its full update before each file and after the last one: one sample per state it shows.
// The summary box is held open for `hold_box` before it is answered, as a user would read it.
class ProgressWatch {
 public:
  // The state lives in a `shared_ptr` that the timer callback captures by value, so a callback
  // firing after the watch is gone still has valid memory. `schedule` arms the first 5 ms tick.
  ProgressWatch(lumastra::tk::Interp interp, std::chrono::milliseconds hold_box,
                std::function<void(const ProgressState&)> on_new_state)
      : state_(std::make_shared<State>()) {
    state_->interp = std::move(interp);
    state_->hold_box = hold_box;
    state_->on_new_state = std::move(on_new_state);
    schedule(state_);
  }
  // Only raises the flag: the pending callback still owns the State, returns at its next firing
  // and does not re-arm.
  ~ProgressWatch() { state_->stopped = true; }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  const std::vector<ProgressState>& states() const { return state_->states; }
  bool grab_always_held() const { return state_->grab_always_held; }
  const std::vector<SeenMessageBox>& boxes() const { return state_->boxes; }

 private:
  struct State {
    lumastra::tk::Interp interp;
    std::chrono::milliseconds hold_box{};
    std::function<void(const ProgressState&)> on_new_state;
    bool stopped = false;
    std::vector<ProgressState> states;
    // Starts true and is only ever cleared, by any tick on which the progress window lacked the
    // grab while no box was open.
    bool grab_always_held = true;
    // When the box was first seen viewable; the hold is measured from here, not from its creation.
    std::optional<std::chrono::steady_clock::time_point> box_seen;
    std::vector<SeenMessageBox> boxes;
  };

  // Re-arms before sampling, so ticks go on every 5 ms until stopped. The window is looked up on
  // each tick, so ticks before it exists or after it is gone do nothing.
  static void schedule(const std::shared_ptr<State>& state) {
    lumastra::tk::after(5ms, [state] {
      if (state->stopped) return;
      schedule(state);
      if (const auto window = toplevel_titled(state->interp, kProgressTitle)) sample(*state, *window);
    });
  }

  // Records a state only when it differs from the last one and passes it to `on_new_state`. It
  // then checks the grab when no box is open, or counts down the box's hold and answers it.
  static void sample(State& state, const Widget& window) {
    const ProgressState now = read_progress(window);
    if (state.states.empty() || !(state.states.back() == now)) {
      state.states.push_back(now);
      state.on_new_state(now);
    }
    const Widget box = window.child("__tk__messagebox");
    // The summary box takes the grab while it is open and gives it back when it closes.
    if (!box.exists()) {
      // With no box open, the progress window must be the grab holder on every tick.
      if (window.run({"grab", "current"}) != window.path()) state.grab_always_held = false;
      return;
    }
    // A box that exists but is not yet mapped does not start the hold.
    if (box.winfo("viewable") != "1") return;
    const auto clock = std::chrono::steady_clock::now();
    if (!state.box_seen) state.box_seen = clock;
    // With `hold_box` at 2500 ms, ticks return until 2500 ms after the box was first seen
    // viewable; only then is it recorded and its OK button pressed.
    if (clock - *state.box_seen < state.hold_box) return;
    // `substr(rfind(':') + 1)` keeps what follows the last colon, so "a::b" gives "b". A name with
    // no colon yields npos + 1, which is 0, so the whole name is kept.
    const std::string icon = box.child("bitmap").cget("-image");
    state.boxes.push_back({box.path(), box.run({"wm", "title", box}), box.child("msg").cget("-text"),
                           icon.substr(icon.rfind(':') + 1), lumastra::test::window_manager_title(box)});
    box.child("ok").call({"invoke"});
  }

  std::shared_ptr<State> state_;
};

// "{stem}_{YYYYMMDD_HHMMSS_mmm}{ext}"
bool stamped(const std::string& name, const std::string& stem, const std::string& ext) {
  if (!name.starts_with(stem + "_") || !name.ends_with(ext) || name.size() != stem.size() + 20 + ext.size())
    return false;
  return std::regex_match(name.substr(stem.size() + 1, 19), std::regex(R"(\d{8}_\d{6}_\d{3})"));
}

class BulkUploadTest : public HostedAppTest {
 protected:
  // Links the program opens are written to opened.txt. The host's request log carries earlier
  // tests' requests, so their count is noted here.
  void SetUp() override {
    HostedAppTest::SetUp();
    record_opened_links(work_ / "opened.txt");
    requests_before_ = host_->requests().size();
  }

  // The content is a PNG signature, 3000 'x' and the name itself, so files with different names
  // differ and byte comparisons can tell them apart.
  fs::path make_file(const std::string& name) {
    std::ofstream(work_ / name, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(3000, 'x') << name;
    return work_ / name;
  }

  std::vector<nlohmann::json> new_requests() const {
    const auto all = host_->requests();
    // Slices off the requests noted in `SetUp`; this relies on the host's log only growing.
    return {all.begin() + static_cast<std::ptrdiff_t>(requests_before_), all.end()};
  }
  std::vector<std::string> sent_names() const {
    std::vector<std::string> names;
    for (const auto& request : new_requests()) names.push_back(request["file"]["filename"]);
    return names;
  }
  // Built with the program's own `make_link`, so expected links follow the same joining of base
  // URL, path and name.
  std::string link_of(const std::string& name) const { return lumastra::make_link(host_->base_url(), "/uploads/", name); }
  fs::path upload_dir() const { return app_->upload_dir(); }

  // The progress window goes by its own timer; the test serves events until it has.
  bool progress_window_goes() {
    // At most 50 rounds of 100 ms, about five seconds.
    for (int i = 0; i < 50 && toplevel_titled(app_->root(), kProgressTitle); ++i) serve(100ms);
    return !toplevel_titled(app_->root(), kProgressTitle);
  }

 private:
  std::size_t requests_before_ = 0;
};

// Files are picked through the toolbar button, so this run also covers the dialog's title, its
// multiple selection and its filter.
TEST_F(BulkUploadTest, ThreePickedFilesGoUpInOrderAndTheResultsWindowListsTheirLinks) {
  // About the progress window's last seconds: it keeps them.
  auto& app = start_with_host(desktop_facilities(), nlohmann::json::object(), lumastra::AppOptions{});
  lumastra::test::TkDialogAnswerer answerer;
  struct Picked {
    std::string stem;
    std::string ext;
  };
  const Picked picked[] = {{"deniz", ".png"}, {"dağ manzarası", ".jpg"}, {"kuş", ".gif"}};
  std::vector<std::string> paths;
  for (const Picked& file : picked) paths.push_back(make_file(file.stem + file.ext).string());
  // Queues the three paths as the answer to the next file dialog, before the button opens it.
  answerer.answer_file_dialog(paths);

  const std::string output = captured([&] {
    Widget(app.root(), kBulkButton).call({"invoke"});
    EXPECT_TRUE(serve_until_uploads_end());
  });

  ASSERT_EQ(answerer.file_dialogs().size(), 1u);
  EXPECT_EQ(answerer.file_dialogs()[0].title, "Toplu resim yükleme - Birden fazla dosya seçin");
  EXPECT_TRUE(answerer.file_dialogs()[0].multiple);
  EXPECT_TRUE(answerer.file_dialogs()[0].filter.starts_with("Resim dosyaları")) << answerer.file_dialogs()[0].filter;

  const auto requests = new_requests();
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::string> links;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string name = requests[i]["file"]["filename"];
    SCOPED_TRACE(name);
    EXPECT_TRUE(stamped(name, picked[i].stem, picked[i].ext));
    // All three uploads share the first one's client port, so they went over a single connection.
    EXPECT_EQ(requests[i]["remote_port"], requests[0]["remote_port"]);
    EXPECT_EQ(requests[i]["file"]["size"], fs::file_size(paths[i]));
    links.push_back(link_of(name));
    EXPECT_NE(output.find("✅ Upload başarılı: " + name + "\n🔗 Link: " + links[i] + "\n"), std::string::npos) << output;
    // The uploads folder holds a copy byte-identical to each source file.
    EXPECT_TRUE(read_file(upload_dir() / name) == read_file(paths[i]));
  }

  const auto progress = toplevel_titled(app.root(), kProgressTitle);
  ASSERT_TRUE(progress);
  // After three successes the info counts them and the bar reads 3, one per handled file.
  EXPECT_EQ(read_progress(*progress), (ProgressState{"3 / 3 resim başarıyla yüklendi", "Tamamlandı!", "3"}));
  EXPECT_TRUE(progress->run({"wm", "geometry", *progress}).starts_with("400x200+"));
  EXPECT_EQ(progress->run({"wm", "resizable", *progress}), "0 0");
  // "." means the progress window is transient for the main window.
  EXPECT_EQ(progress->run({"wm", "transient", *progress}), ".");
  EXPECT_EQ(progress->run({"grab", "current"}), progress->path());

  const auto results = toplevel_titled(app.root(), kResultsTitle);
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->run({"wm", "geometry", *results}).starts_with("600x500+"));
  EXPECT_EQ(results->run({"wm", "resizable", *results}), "1 1");
  const Widget main_frame = results->child("main_frame");
  EXPECT_EQ(main_frame.child("title_label").cget("-text"), "✅ 3 Resim Başarıyla Yüklendi!");
  const Widget text = main_frame.child("links_frame").child("text_frame").child("text_widget");
  EXPECT_EQ(text.call({"get", "1.0", "end-1c"}), "1. " + links[0] + "\n2. " + links[1] + "\n3. " + links[2] + "\n");
  EXPECT_EQ(text.cget("-state"), "disabled");
  // The single-upload result window is not used here, even with one file.
  EXPECT_FALSE(toplevel_titled(app.root(), "✅ Resim Yüklendi"));
  EXPECT_TRUE(answerer.message_boxes().empty());

  // Once the run is over, the window manager's close request ends the progress window.
  serve(200ms);
  const auto on_screen = desktop::wait_for_window(kProgressTitle);
  ASSERT_TRUE(on_screen);
  desktop::close(*on_screen);
  for (int i = 0; i < 20 && progress->exists(); ++i) serve(50ms);
  EXPECT_FALSE(progress->exists());

  const Widget buttons = main_frame.child("button_frame");
  buttons.child("copy_all_btn").call({"invoke"});
  // The copy joins links with "\n" and ends with none, unlike the text widget, which ends each
  // line with one.
  EXPECT_EQ(clipboard_text(), links[0] + "\n" + links[1] + "\n" + links[2]);
  buttons.child("open_first_btn").call({"invoke"});
  EXPECT_TRUE(eventually([&] { return read_file(work_ / "opened.txt") == links[0]; }));
}

// The second of five files fails at the host. The close request during the run is ignored,
// and the progress window outlives a summary box held open longer than its 2000 ms.
TEST_F(BulkUploadTest, ProgressCountsHandledFilesAndTheWindowOutlastsTheSummaryBox) {
  // About the progress window's last seconds: it keeps them.
  auto& app = start_with_host(desktop_facilities(), nlohmann::json::object(), lumastra::AppOptions{});
  // Each reply is held 300 ms, long enough for the 5 ms timer to see every state; by the
  // expectations below, only b.png is refused with status 500.
  host_->set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "kapalı"}, {"delay_ms", 300}, {"names_from", "b_"}});
  std::vector<fs::path> files;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) files.push_back(make_file(name));
  bool close_requested = false;
  // On the state showing b.png, this asks the window manager to close the progress window; the
  // expected states show the flow going on regardless.
  ProgressWatch watch(app.root(), 2500ms, [&](const ProgressState& state) {
    if (state.file != "Yükleniyor: b.png") return;
    if (const auto window = desktop::wait_for_window(kProgressTitle, 5)) {
      desktop::close(*window);
      close_requested = true;
    }
  });
  // The watch's timer is due by the first full update of the flow.
  std::this_thread::sleep_for(20ms);

  app.uploads().upload_multiple_images(files);
  ASSERT_TRUE(serve_until_uploads_end());

  EXPECT_TRUE(close_requested);
  // During the run the info counts handled files ("2 / 5" while c.png goes up, though b.png
  // failed); at the end it counts successes (4) while the bar counts all five handled.
  const std::vector<ProgressState> expected = {
      {"0 / 5 resim yüklendi", "Yükleniyor: a.png", "0"},
      {"1 / 5 resim yüklendi", "Yükleniyor: b.png", "1"},
      {"2 / 5 resim yüklendi", "Yükleniyor: c.png", "2"},
      {"3 / 5 resim yüklendi", "Yükleniyor: d.png", "3"},
      {"4 / 5 resim yüklendi", "Yükleniyor: e.png", "4"},
      {"4 / 5 resim başarıyla yüklendi", "Tamamlandı!", "5"},
  };
  EXPECT_EQ(watch.states(), expected);
  EXPECT_TRUE(watch.grab_always_held());

  const auto names = sent_names();
  ASSERT_EQ(names.size(), 5u);
  // Each sent name is its own file's stem, "a" to "e", with a stamp, in the order given.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(stamped(names[i], std::string(1, char('a' + i)), ".png")) << names[i];
  ASSERT_EQ(watch.boxes().size(), 1u);
  EXPECT_EQ(watch.boxes()[0].title, "Toplu Yükleme Tamamlandı");
  EXPECT_EQ(watch.boxes()[0].wm_name, "Toplu Yükleme Tamamlandı");
  EXPECT_EQ(watch.boxes()[0].icon, "warning");
  // The summary lists at most three links here: names 0, 2 and 3 are shown and the fourth success
  // only counted in "... ve 1 link daha".
  EXPECT_EQ(watch.boxes()[0].message,
            "Başarılı: 4\nBaşarısız: 1\n\nHatalar:\nb.png: Sunucuya yükleme başarısız!\nSunucu 500 koduyla yanıt verdi.\n\nBaşarılı yüklemeler:\n1. " +
                link_of(names[0]) + "\n2. " + link_of(names[2]) + "\n3. " + link_of(names[3]) + "\n... ve 1 link daha");
  EXPECT_FALSE(toplevel_titled(app.root(), kResultsTitle));

  // The box stood open 2500 ms: a countdown begun when it opened would have ended already.
  const auto progress = toplevel_titled(app.root(), kProgressTitle);
  ASSERT_TRUE(progress);
  // Once the box is answered, the grab is back with the progress window.
  EXPECT_EQ(progress->run({"grab", "current"}), progress->path());
  EXPECT_TRUE(progress_window_goes());
}

TEST_F(BulkUploadTest, AFileOverTheLimitIsNotSentAndAFolderFails) {
  // The window's last state is read before it goes.
  lumastra::AppOptions options = quick_options();
  options.delays.progress_close = 1000ms;
  auto& app = start_with_host(desktop_facilities(), nlohmann::json::object(), options);
  lumastra::test::TkDialogAnswerer answerer;
  const fs::path big = make_file("büyük.png");
  // 10485761 bytes is one byte more than 10 × 1024 × 1024; the file is refused without a request.
  fs::resize_file(big, 10485761);
  fs::create_directory(work_ / "klasör");
  const fs::path fine = make_file("iyi.png");

  // A folder passed as a file is refused with a read failure, so only iyi.png reaches the host.
  app.uploads().upload_multiple_images({big, work_ / "klasör", fine});
  ASSERT_TRUE(serve_until_uploads_end());

  const auto names = sent_names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(stamped(names[0], "iyi", ".png")) << names[0];
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  EXPECT_EQ(answerer.message_boxes()[0].title, "Toplu Yükleme Tamamlandı");
  EXPECT_EQ(answerer.message_boxes()[0].icon, "warning");
  EXPECT_EQ(answerer.message_boxes()[0].message,
            "Başarılı: 1\nBaşarısız: 2\n\nHatalar:\n"
            "büyük.png: Dosya boyutu çok büyük! Maksimum: 10.0 MB\n"
            "klasör: Sunucuya yükleme başarısız!\nDosya okunamadı.\n\nBaşarılı yüklemeler:\n1. " + link_of(names[0]) + "\n");
  const auto progress = toplevel_titled(app.root(), kProgressTitle);
  ASSERT_TRUE(progress);
  // The info counts 1 success while the bar counts all three handled entries.
  EXPECT_EQ(read_progress(*progress), (ProgressState{"1 / 3 resim başarıyla yüklendi", "Tamamlandı!", "3"}));
  // With failures, a summary box appears instead of the results window.
  EXPECT_FALSE(toplevel_titled(app.root(), kResultsTitle));
  EXPECT_TRUE(progress_window_goes());
}

TEST_F(BulkUploadTest, OneFileStillGetsTheProgressWindowAndTheBulkResultsWindow) {
  // The window's last state is read before it goes.
  lumastra::AppOptions options = quick_options();
  options.delays.progress_close = 1000ms;
  auto& app = start_with_host(desktop_facilities(), nlohmann::json::object(), options);
  lumastra::test::TkDialogAnswerer answerer;

  app.uploads().upload_multiple_images({make_file("tek.png")});
  ASSERT_TRUE(serve_until_uploads_end());

  const auto names = sent_names();
  ASSERT_EQ(names.size(), 1u);
  const auto progress = toplevel_titled(app.root(), kProgressTitle);
  ASSERT_TRUE(progress);
  EXPECT_EQ(read_progress(*progress), (ProgressState{"1 / 1 resim başarıyla yüklendi", "Tamamlandı!", "1"}));
  const auto results = toplevel_titled(app.root(), kResultsTitle);
  ASSERT_TRUE(results);
  const Widget main_frame = results->child("main_frame");
  EXPECT_EQ(main_frame.child("title_label").cget("-text"), "✅ 1 Resim Başarıyla Yüklendi!");
  EXPECT_EQ(main_frame.child("links_frame").child("text_frame").child("text_widget").call({"get", "1.0", "end-1c"}),
            "1. " + link_of(names[0]) + "\n");
  EXPECT_FALSE(toplevel_titled(app.root(), "✅ Resim Yüklendi"));
  EXPECT_TRUE(answerer.message_boxes().empty());
  EXPECT_TRUE(progress_window_goes());
}

// At each scale the progress window is its size times the scale, its texts and its bar whole,
// the name of a file that goes up slowly cut in its middle to the window's width.
class BulkProgressAtDpiTest : public AtDesktopDpi<BulkUploadTest> {};
// Runs each TEST_P of this fixture once at each desktop DPI.
INSTANTIATE_AT_DESKTOP_DPIS(BulkProgressAtDpiTest);

TEST_P(BulkProgressAtDpiTest, TheProgressWindowStandsWholeAtItsScale) {
  auto& app = start_with_host(desktop_facilities(), nlohmann::json::object(), lumastra::AppOptions{});
  lumastra::test::TkDialogAnswerer answerer;
  // The host reads slowly, so the file is still going up when its label is read mid-upload.
  host_->set_behaviour({{"mode", "normal"}, {"read_rate", 2000}});
  app.uploads().upload_multiple_images({make_file("Şükrü'nün çok uzun adlı, ağır ilerleyen toplu yükleme resmi, İstanbul.png")});
  const auto progress = toplevel_titled(app.root(), kProgressTitle);
  ASSERT_TRUE(progress);
  // Waits until the window manager shows the progress window as viewable, so the label and sizes
  // are read as laid out.
  ASSERT_TRUE(serve_until([] {
    const auto shown = desktop::windows_titled(kProgressTitle);
    return !shown.empty() && shown.front().viewable;
  }));
  serve(100ms);
  const std::string file_line = progress->child("progress_frame").child("current_file_label").cget("-text");
  EXPECT_TRUE(file_line.starts_with("Yükleniyor: Şükrü'nün")) << file_line;
  EXPECT_TRUE(file_line.ends_with(" İstanbul.png")) << file_line;
  // The long name keeps its start and end and is cut in the middle with an ellipsis.
  EXPECT_NE(file_line.find("…"), std::string::npos) << file_line;
  expect_texts_whole(*progress);
  // Read again in the window's last seconds: it keeps them.
  ASSERT_TRUE(serve_until_uploads_end());
  const auto seen = desktop::wait_for_window(kProgressTitle);
  ASSERT_TRUE(seen);
  // `px` scales the window's 400x200 size to the current DPI.
  EXPECT_EQ(seen->width, px(400));
  EXPECT_EQ(seen->height, px(200));
  serve(100ms);
  expect_texts_whole(*progress);
  const Widget bar = progress->child("progress_frame").child("progress_bar");
  EXPECT_EQ(bar.winfo_int("width"), px(350));
  // The bar's bottom edge, measured from the window's top, stays within the scaled window height.
  EXPECT_LE(bar.winfo_int("rooty") - progress->winfo_int("rooty") + bar.winfo_int("height"), px(200));
}

// Names that Tcl, a shell or a form could take for something else, bytes that are not UTF-8,
// characters beyond the Basic Multilingual Plane and the longest name the file system takes:
// each is sent, listed, copied and logged as itself, and nothing in it is run.
TEST_F(BulkUploadTest, HostileNamesGoThroughAsThemselves) {
  auto& app = start_with_host();
  struct Named {
    std::string stem;
    std::string sent_stem;   // with the nine characters a name never carries replaced
    std::string linked_stem; // as the host's reply names it: JSON carries no stray bytes
  };
  // The stamped name is the longest a folder takes: 255 bytes.
  const std::string longest(231, 'u');
  const Named named[] = {
      {"[exec touch pwned] {x} $y; `id`", "[exec touch pwned] {x} $y; `id`", "[exec touch pwned] {x} $y; `id`"},
      // A backslash parts a path on every system the program runs on.
      {"tırnak 'q' \\ ters", " ters", " ters"},
      {"satır\nsonu", "satır\nsonu", "satır\nsonu"},
      {"bayt \xFF\xFE", "bayt \xFF\xFE", "bayt \uFFFD\uFFFD"},
      {"🖼️ resim 😀", "🖼️ resim 😀", "🖼️ resim 😀"},
      {longest, longest, longest},
  };
  std::vector<fs::path> files;
  for (const Named& file : named) files.push_back(make_file(file.stem + ".png"));

  lumastra::test::TkDialogAnswerer answerer;
  const std::string output = captured([&] {
    app.uploads().upload_multiple_images(files);
    EXPECT_TRUE(serve_until_uploads_end());
  });

  const auto names = sent_names();
  ASSERT_EQ(names.size(), std::size(named));
  std::vector<std::string> links;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(stamped(names[i], named[i].sent_stem, ".png")) << names[i];
    // The stamp and extension that follow the sent stem are kept, with the host's form of the stem
    // in front: " ters_…png" keeps all from byte 5 on.
    const std::string linked = named[i].linked_stem + names[i].substr(named[i].sent_stem.size());
    links.push_back(link_of(linked));
    EXPECT_NE(output.find("✅ Upload başarılı: " + linked + "\n🔗 Link: " + links[i] + "\n"), std::string::npos) << output;
    EXPECT_TRUE(read_file(upload_dir() / linked) == read_file(files[i]));
  }
  // The bracketed Tcl command in the first name was never run, or it would have created this file.
  EXPECT_FALSE(fs::exists(work_ / "pwned"));

  const auto results = toplevel_titled(app.root(), kResultsTitle);
  ASSERT_TRUE(results);
  const Widget main_frame = results->child("main_frame");
  std::string listed;
  for (std::size_t i = 0; i < links.size(); ++i) listed += std::to_string(i + 1) + ". " + links[i] + "\n";
  EXPECT_EQ(main_frame.child("links_frame").child("text_frame").child("text_widget").call({"get", "1.0", "end-1c"}),
            listed);
  main_frame.child("button_frame").child("copy_all_btn").call({"invoke"});
  std::string copied;
  // Joins links with "\n" between them and none at the end.
  for (const std::string& link : links) copied += (copied.empty() ? "" : "\n") + link;
  EXPECT_EQ(clipboard_text(), copied);
  EXPECT_FALSE(fs::exists(work_ / "pwned"));
  // No notification service runs here: the confirmation is a box, its title read as itself.
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  // The box title is read from the window manager, so emoji in it must arrive intact.
  EXPECT_EQ(answerer.message_boxes()[0].wm_name, "📋 Kopyalandı!");
}

// No paths are queued on the answerer, so the file dialog comes back empty and the flow stops
// before any upload.
TEST_F(BulkUploadTest, CancellingTheDialogDoesNothing) {
  auto& app = start_with_host();
  lumastra::test::TkDialogAnswerer answerer;

  const std::string output = captured([&] {
    Widget(app.root(), kBulkButton).call({"invoke"});
    EXPECT_TRUE(serve_until_uploads_end());
  });

  EXPECT_EQ(answerer.file_dialogs().size(), 1u);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(new_requests().empty());
  EXPECT_FALSE(toplevel_titled(app.root(), kProgressTitle));
  EXPECT_TRUE(answerer.message_boxes().empty());
}

TEST_F(BulkUploadTest, WithoutTheMainWindowNothingIsSent) {
  auto& app = start_with_host();
  const fs::path file = make_file("yalnız.png");
  // The main window is destroyed first; the flow then prints its message and sends nothing.
  app.root().call({"destroy", "."});

  const std::string output = captured([&] { app.uploads().upload_multiple_images({file}); });

  EXPECT_EQ(output, "Ana pencere bulunamadı, toplu yükleme işlemi iptal edildi\n");
  EXPECT_TRUE(new_requests().empty());
}

}  // namespace
