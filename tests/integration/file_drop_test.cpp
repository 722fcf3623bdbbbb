/*
 * Runs the program with the real tkdnd extension and drags lists of files onto it from Tk and GTK
 * source processes, then checks what reached the TLS test host, what landed in the upload folder
 * and which windows or message boxes followed. FileDropTest holds drop_on, which works out a
 * widget's centre and drives the drag on a second thread while the main thread serves the
 * program's events, and expect_uploaded, which matches each new host request to its file in drop
 * order. DropHandlerTest builds a main window with the bulk upload replaced by a recorder that can
 * be set to throw, and feeds handle_drop directly.
 */
#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "desktop.hpp"
#include "drag_source.hpp"
#include "hosted_app_test.hpp"
#include "tk_dialogs.hpp"
#include "upload/naming.hpp"
#include "output_and_packing.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::DropEvent;
using lumastra::tk::Widget;
using lumastra::test::SeenMessageBox;
using namespace std::chrono_literals;

// Title of the bulk results toplevel; the Tk paths below are the widgets a drop lands on, each of
// which must accept it.
const std::string kResultsTitle = "✅ Toplu Yükleme Tamamlandı";
const std::string kDropLabel = ".main_container.drop_frame.inner_frame.main_label";
const std::string kHeaderTitle = ".main_container.header_container.header_content.logo_title_frame.title_label";
const std::string kSettingsButton = ".main_container.toolbar_container.toolbar.left_buttons.settings_btn";
const std::string kFooterLabel = ".main_container.footer_frame.footer_content.footer_label";

// Returns the first child of the root of class Lumastra whose window manager title equals `title`,
// or nullopt once the interpreter is gone.
std::optional<Widget> toplevel_titled(const lumastra::tk::Interp& interp, const std::string& title) {
  if (!interp.alive()) return std::nullopt;
  for (const Widget& child : interp.root().children())
    if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == title) return child;
  return std::nullopt;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "{stem}_{YYYYMMDD_HHMMSS_mmm}{ext}", the stem as the bulk flow cleans it.
bool stamped(const std::string& name, const fs::path& file) {
  const std::string stem = lumastra::_sanitize_filename(file.stem().string());
  const std::string ext = file.extension().string();
  // The stamp is 19 characters and the underscore before it one more, hence the 20: for stem "c"
  // and ext ".png" only a 25-character name can pass.
  if (!name.starts_with(stem + "_") || !name.ends_with(ext) || name.size() != stem.size() + 20 + ext.size())
    return false;
  return std::regex_match(name.substr(stem.size() + 1, 19), std::regex(R"(\d{8}_\d{6}_\d{3})"));
}

// Drops from another process onto the running program, with the real tkdnd, the bulk flow and
// the test image host over TLS.
class FileDropTest : public HostedAppTest {
 protected:
  void SetUp() override {
    HostedAppTest::SetUp();
    // Counts the host's requests before the test, so that new_requests sees only this test's
    // uploads; this relies on the host's list only growing.
    requests_before_ = host_->requests().size();
    // Names a brace-wrapped drop text could not carry, and names a script would act on.
    folder_ = work_ / "sürükle bırak";
    fs::create_directories(folder_);
    files_ = {make_file("yaz tatili ğüşıöç.png"), make_file("{kedi} {😺}.png"),
              make_file("fiyat %41 \"indirim\" [exec touch pwned] $HOME.png")};
  }

  fs::path make_file(const std::string& name) {
    // A PNG signature, filler, then the name itself, so that each file's bytes differ and a copy
    // saved under the wrong name fails the comparison.
    std::ofstream(folder_ / name, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(2000, 'x') << name;
    return folder_ / name;
  }

  static std::vector<std::string> uris_of(const std::vector<fs::path>& paths) {
    std::vector<std::string> uris;
    for (const fs::path& path : paths) uris.push_back(file_uri(path));
    return uris;
  }

  std::vector<nlohmann::json> new_requests() const {
    const auto all = host_->requests();
    // Skips the requests counted in SetUp.
    return {all.begin() + static_cast<std::ptrdiff_t>(requests_before_), all.end()};
  }

  // Drags from `source` to the middle of the widget at `path` while the program serves its
  // events, until `done` holds.
  bool drop_on(const DragSource& source, const std::string& path, const std::function<bool()>& done) {
    // Lets the program handle pending events before the target's geometry is read.
    serve(200ms);
    const Widget target(app_->root(), path);
    const int x = target.winfo_int("rootx") + target.winfo_int("width") / 2;
    const int y = target.winfo_int("rooty") + target.winfo_int("height") / 2;
    // The drag runs on its own thread because the program only answers the drag protocol while
    // this thread serves its events; the thread is joined before the captured locals go out of
    // scope.
    std::thread drag([&] { source.drag_to(x, y); });
    const bool reached = serve_until(done, 30s);
    drag.join();
    return reached;
  }

  // Each file went up in order, under its own name, and its local copy holds its bytes.
  void expect_uploaded(const std::vector<fs::path>& files) {
    const auto requests = new_requests();
    ASSERT_EQ(requests.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Requests are matched to files by index, so a reordered upload fails here as well as a
      // missing one.
      const std::string name = requests[i]["file"]["filename"];
      SCOPED_TRACE(files[i].filename().string() + " as " + name);
      EXPECT_TRUE(stamped(name, files[i]));
      EXPECT_EQ(requests[i]["file"]["size"], fs::file_size(files[i]));
      // The local copy in the upload folder must hold exactly the bytes of the dropped file.
      EXPECT_TRUE(read_text(app_->upload_dir() / name) == read_text(files[i]));
    }
  }

  bool results_shown() const { return toplevel_titled(app_->root(), kResultsTitle).has_value(); }

  std::string results_title() const {
    // Dereferences the search result without a check, so call it only after results_shown holds.
    return toplevel_titled(app_->root(), kResultsTitle)->child("main_frame").child("title_label").cget("-text");
  }

  fs::path folder_;
  std::vector<fs::path> files_;

 private:
  std::size_t requests_before_ = 0;
};

TEST_F(FileDropTest, FilesDroppedFromWishOnTheDropAreaGoUpTogetherUnderTheirExactNames) {
  const std::string output = captured([&] { start_with_host(); });
  // The startup line shows that the tkdnd path is active rather than a fallback.
  EXPECT_NE(output.find("✅ Sürükle-bırak tkdnd eklentisiyle aktif\n"), std::string::npos) << output;
  lumastra::test::TkDialogAnswerer answerer;
  DragSource source(DragSource::Kind::tk, uris_of(files_));

  ASSERT_TRUE(drop_on(source, kDropLabel, [&] { return results_shown(); }));

  expect_uploaded(files_);
  EXPECT_EQ(results_title(), "✅ 3 Resim Başarıyla Yüklendi!");
  EXPECT_TRUE(answerer.message_boxes().empty());
  // One dropped name carries "[exec touch pwned]"; no such file may appear in the work or source
  // folder.
  EXPECT_FALSE(fs::exists(work_ / "pwned"));
  EXPECT_FALSE(fs::exists(folder_ / "pwned"));
}

TEST_F(FileDropTest, FilesDroppedFromAGtkProgramOnTheHeaderGoUpAlike) {
  start_with_host();
  lumastra::test::TkDialogAnswerer answerer;
  DragSource source(DragSource::Kind::gtk, uris_of(files_));

  ASSERT_TRUE(drop_on(source, kHeaderTitle, [&] { return results_shown(); }));

  expect_uploaded(files_);
  EXPECT_EQ(results_title(), "✅ 3 Resim Başarıyla Yüklendi!");
  EXPECT_TRUE(answerer.message_boxes().empty());
}

TEST_F(FileDropTest, AMissingFileAmongThreeOnTheToolbarIsLeftOutSilently) {
  start_with_host();
  lumastra::test::TkDialogAnswerer answerer;
  const fs::path gone = folder_ / "silindi.png";
  // The missing file sits between two existing ones, so expect_uploaded also checks that the order
  // of the rest is kept.
  DragSource source(DragSource::Kind::tk, uris_of({files_[0], gone, files_[2]}));

  ASSERT_TRUE(drop_on(source, kSettingsButton, [&] { return results_shown(); }));

  expect_uploaded({files_[0], files_[2]});
  EXPECT_EQ(results_title(), "✅ 2 Resim Başarıyla Yüklendi!");
  EXPECT_TRUE(answerer.message_boxes().empty());
}

TEST_F(FileDropTest, ADroppedFolderIsCountedFailedInTheSummary) {
  start_with_host();
  lumastra::test::TkDialogAnswerer answerer;
  const fs::path album = folder_ / "tatil albümü";
  fs::create_directories(album);
  DragSource source(DragSource::Kind::gtk, uris_of({album, files_[0]}));

  // A folder ends in a warning summary rather than the results window, so the wait is for the
  // first message box.
  ASSERT_TRUE(drop_on(source, kFooterLabel, [&] { return !answerer.message_boxes().empty(); }));

  expect_uploaded({files_[0]});
  const SeenMessageBox& box = answerer.message_boxes().front();
  EXPECT_EQ(box.title, "Toplu Yükleme Tamamlandı");
  EXPECT_EQ(box.icon, "warning");
  // The folder counts as one failure while the image still goes up, and the summary names the
  // folder with its read error.
  EXPECT_TRUE(box.message.starts_with("Başarılı: 1\nBaşarısız: 1\n\nHatalar:\ntatil albümü: Sunucuya yükleme başarısız!\nDosya okunamadı.\n\n"))
      << box.message;
  EXPECT_FALSE(results_shown());
}

TEST_F(FileDropTest, ADropThatNamesNoExistingPathGivesTheWarning) {
  start_with_host();
  lumastra::test::TkDialogAnswerer answerer;
  DragSource source(DragSource::Kind::tk, uris_of({folder_ / "yok.png", folder_ / "o da yok.png"}));

  ASSERT_TRUE(drop_on(source, kDropLabel, [&] { return !answerer.message_boxes().empty(); }));

  const SeenMessageBox& box = answerer.message_boxes().front();
  EXPECT_EQ(box.title, "Uyarı");
  EXPECT_EQ(box.message, "Geçerli dosya bulunamadı!");
  EXPECT_EQ(box.icon, "warning");
  // Nothing may reach the host when no dropped path exists.
  EXPECT_TRUE(new_requests().empty());
}

// A source killed right after its drop, while the program is busy, leaves the program's
// answers to its messages going to a window that no longer exists: BadWindow on X_SendEvent,
// a protocol error on the toolkit's display. The program reports it and takes the next drop.
TEST_F(FileDropTest, ASourceKilledRightAfterItsDropLeavesTheProgramServing) {
  auto& app = start_with_host();
  lumastra::test::TkDialogAnswerer answerer;
  ::testing::internal::CaptureStderr();
  // Six runs, each with a fresh source held over the drop label until the pointer is in place.
  for (int run = 0; run < 6; ++run) {
    DragSource source(DragSource::Kind::tk, uris_of({files_[0]}));
    serve(200ms);
    const Widget target(app.root(), kDropLabel);
    const int x = target.winfo_int("rootx") + target.winfo_int("width") / 2;
    const int y = target.winfo_int("rooty") + target.winfo_int("height") / 2;
    std::atomic<bool> dropped = false;
    std::thread drag([&] {
      source.hold_over(x, y);
      dropped = true;
    });
    serve_until([&] { return dropped.load(); }, 30s);
    drag.join();
    // Each run kills the source a little later after the release, so that some die before and
    // some after their drop has reached the program.
    source.release();
    // The delay grows by 100 ms a run, from 0 for the first to 500 ms for the sixth.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * run));
    source.vanish();
    serve(500ms);
    // Closes any results or bulk-progress window a run left open, so the final drop is judged on a
    // clean screen.
    for (const char* title : {kResultsTitle.c_str(), "📁 Toplu Yükleme"})
      if (const auto window = toplevel_titled(app.root(), title)) window->destroy();
  }
  // Boxes counted here are from the killed runs; the final drop must add none.
  const std::size_t answered = answerer.message_boxes().size();
  DragSource next(DragSource::Kind::tk, uris_of({files_[1]}));
  const bool served = drop_on(next, kDropLabel, [&] { return results_shown(); });
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(served) << errors;
  ASSERT_FALSE(new_requests().empty());
  EXPECT_TRUE(stamped(new_requests().back()["file"]["filename"], files_[1]));
  EXPECT_EQ(answerer.message_boxes().size(), answered);
  // The captured stderr has to show the BadWindow report, so at least one run must have hit the
  // dead window.
  EXPECT_NE(errors.find("BadWindow (invalid Window parameter), request X_SendEvent"), std::string::npos) << errors;
}

// The extension's own text form, as a drop on another platform hands it over.
TEST_F(FileDropTest, OneDroppedPathInQuotesStillGoesThroughTheBulkUpload) {
  auto& app = start_with_host();
  lumastra::test::TkDialogAnswerer answerer;
  // Wraps the path in double quotes, which the handler has to strip.
  app.main_window().file_drop().handle_drop(DropEvent{"\"" + files_[1].string() + "\""});
  ASSERT_TRUE(serve_until([&] { return results_shown(); }));
  expect_uploaded({files_[1]});
  EXPECT_EQ(results_title(), "✅ 1 Resim Başarıyla Yüklendi!");
  // A single path still takes the bulk flow, so the single-upload window must not appear.
  EXPECT_FALSE(toplevel_titled(app.root(), "✅ Resim Yüklendi"));
}

// What the handler hands the bulk upload, and what it does when that fails or the window is
// gone; the bulk upload is a command of the test's here.
class DropHandlerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The window below keeps a reference to this context, which is why TearDown resets the window
    // first.
    context_.emplace(lumastra::platform::Facilities{}, work_ / "uploads", lumastra::UploadOptions{});
    window_.emplace(*context_, lumastra::MainWindowCommands{},
                    lumastra::FileDropCommands{{}, [this](const std::vector<fs::path>& paths) {
                                                 handed_.push_back(paths);
                                                 if (failure_) throw std::runtime_error(failure_);
                                               }});
    // "a b.png" has a space, so a drop text can only carry it in braces or quotes.
    std::ofstream(work_ / "a b.png") << "a";
    std::ofstream(work_ / "c.png") << "c";
  }
  void TearDown() override {
    window_.reset();
    context_.reset();
    AppTest::TearDown();
  }

  std::optional<lumastra::AppContext> context_;
  std::optional<lumastra::MainWindow> window_;
  std::vector<std::vector<fs::path>> handed_;
  const char* failure_ = nullptr;
};

TEST_F(DropHandlerTest, HandsOverTheExistingPathsInDropOrder) {
  window_->create_main_window();
  lumastra::test::TkDialogAnswerer answerer;
  const std::string a = (work_ / "a b.png").string();
  const std::string c = (work_ / "c.png").string();
  lumastra::FileDrop& drop = window_->file_drop();
  // A braced list with a missing file in the middle and a quoted path last: the missing file is
  // dropped and the order of the others is kept, giving {c, a}.
  drop.handle_drop({"{" + c + "} {" + work_.string() + "/yok.png} {\"" + a + "\"}"});
  // A list of items with an empty one in it; the empty item is skipped.
  drop.handle_drop({std::vector<std::string>{a, "", c}});
  drop.handle_drop({c});
  ASSERT_EQ(handed_.size(), 3u);
  EXPECT_EQ(handed_[0], (std::vector<fs::path>{c, a}));
  EXPECT_EQ(handed_[1], (std::vector<fs::path>{a, c}));
  EXPECT_EQ(handed_[2], (std::vector<fs::path>{c}));
  // A bare path beside a braced one is one item that names nothing.
  drop.handle_drop({c + " {" + a + "}"});
  // The mixed drop handed nothing over and showed the "no valid file" warning instead.
  EXPECT_EQ(handed_.size(), 3u);
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  EXPECT_EQ(answerer.message_boxes()[0].message, "Geçerli dosya bulunamadı!");
}

TEST_F(DropHandlerTest, AFailureEndsInTheErrorBoxAndTheFrameTakesItsRestingColour) {
  window_->create_main_window();
  lumastra::test::TkDialogAnswerer answerer;
  const Widget& frame = window_->drop_frame();
  // Both frames are set to the same colour first, so the checks below show that the failure path
  // resets the outer frame alone.
  frame.configure({{"-bg", "#bbdefb"}});
  window_->inner_frame().configure({{"-bg", "#bbdefb"}});
  failure_ = "bağlantı koptu";
  window_->file_drop().handle_drop({(work_ / "c.png").string()});
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  EXPECT_EQ(answerer.message_boxes()[0].title, "Hata");
  EXPECT_EQ(answerer.message_boxes()[0].icon, "error");
  // The exception text follows the fixed prefix of the error box.
  EXPECT_EQ(answerer.message_boxes()[0].message, "Dosya sürükleme hatası: bağlantı koptu");
  EXPECT_EQ(frame.cget("-bg"), "#e3f2fd");
  EXPECT_EQ(window_->inner_frame().cget("-bg"), "#bbdefb");
}

TEST_F(DropHandlerTest, WithoutTheMainWindowTheDropIsDropped) {
  window_->create_main_window();
  // Destroying "." removes the main window while the drop handler still exists.
  context_->root.call({"destroy", "."});
  const std::string output = captured([&] { window_->file_drop().handle_drop({(work_ / "c.png").string()}); });
  // The handler reports the missing window on standard output and returns without calling the bulk
  // upload.
  EXPECT_TRUE(prints_in_order(output, {"Ana pencere bulunamadı, dosya sürükleme işlemi iptal edildi"}));
  EXPECT_TRUE(handed_.empty());
}

}  // namespace
