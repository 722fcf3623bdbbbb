#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <regex>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "console_lines.hpp"
#include "desktop.hpp"
#include "file_text.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "platform/clipboard/linux/x11_clipboard.hpp"
#include "time_stamp.hpp"
#include "tk/placement.hpp"
#include "tk_dialogs.hpp"
#include "turkish_locale.hpp"
#include "uniform_gif.hpp"
#include "upload/naming.hpp"
#include "xclip.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::tk::Widget;
using nlohmann::json;
using namespace std::chrono_literals;

const char* const kResultTitle = "✅ Resim Yüklendi";

std::string png_bytes(int width, int height) {
  const auto png = lumastra::image::encode_png(lumastra::image::blank(width, height, {200, 40, 40}));
  return {png.begin(), png.end()};
}

// Checks that a name is stem + "_" + a time stamp within [before, after] + ext.
void expect_unique_name(const std::string& name, const std::string& stem, const std::string& ext,
                        const std::string& before, const std::string& after) {
  ASSERT_EQ(name.size(), stem.size() + 16 + ext.size()) << name;
  EXPECT_EQ(name.substr(0, stem.size() + 1), stem + "_");
  EXPECT_EQ(name.substr(name.size() - ext.size()), ext);
  const std::string stamp = name.substr(stem.size() + 1, 15);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{8}_\d{6})"))) << stamp;
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
}

// The result windows below a main window.
std::vector<Widget> result_windows_of(const lumastra::tk::Interp& main_window) {
  std::vector<Widget> found;
  if (!main_window.alive()) return found;
  for (const Widget& child : main_window.root().children())
    if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == kResultTitle)
      found.push_back(child);
  return found;
}

// How the host may name an upload: as sent, or with a name of its own that the window, the
// link and the local copy then carry.
struct HostNaming {
  const char* what;
  json behaviour;
  std::optional<std::string> host_name;  // none: the host keeps the sent name
};

const HostNaming kHostNamings[] = {
    {"host keeps the sent name", {{"mode", "normal"}}, std::nullopt},
    {"host names it itself", {{"mode", "normal"}, {"filename", "sunucu_adi.jpg"}}, "sunucu_adi.jpg"},
};

// Notes, when the first message box of a main window is on screen, whether a result window
// is on screen too. Started before a TkDialogAnswerer, it looks at each box before the box
// is answered: its timer is never due later than the answerer's.
struct BoxWatch {
  lumastra::tk::Interp main_window;
  std::optional<bool> result_window_shown;
  bool stopped = false;
};

void watch_for_box(const std::shared_ptr<BoxWatch>& watch) {
  lumastra::tk::after(5ms, [watch] {
    if (watch->stopped || !watch->main_window.alive()) return;
    if (Widget(watch->main_window, ".__tk__messagebox").exists()) {
      bool shown = false;
      for (const Widget& window : result_windows_of(watch->main_window))
        shown = shown || window.winfo("viewable") == "1";
      watch->result_window_shown = shown;
      return;
    }
    watch_for_box(watch);
  });
}

// The single flow against the real TLS host, on the test desktop, with the real clipboard and
// the real browser facility in front of a recording xdg-open.
class SingleUploadTest : public HostedAppTest {
 protected:
  void SetUp() override {
    HostedAppTest::SetUp();
    record_opened_links(work_ / "opened");
    fs::create_directories(work_ / "picked");
  }

  void TearDown() override {
    // A result window's buttons hold its interpreter: close them so the main window can go.
    for (const Widget& window : result_windows()) window.destroy();
    HostedAppTest::TearDown();
  }

  lumastra::ModernImageUploader& start_app(const json& settings = json::object()) {
    return start_with_host(desktop_facilities(clipboard_), settings);
  }

  fs::path make_file(const std::string& name, const std::string& bytes) {
    const fs::path path = work_ / "picked" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<Widget> result_windows() const {
    return app_ ? result_windows_of(app_->root()) : std::vector<Widget>{};
  }

  // Uploads through the flow and returns what it printed; the flow reports its failures
  // itself, so anything escaping it fails the test.
  std::string upload(const fs::path& file) {
    ::testing::internal::CaptureStdout();
    try {
      app_->uploads().upload_image(file);
      EXPECT_TRUE(serve_until_uploads_end());
    } catch (const std::exception& e) {
      const std::string output = ::testing::internal::GetCapturedStdout();
      ADD_FAILURE() << "upload_image let a failure out: " << e.what() << "\n" << output;
      return output;
    }
    return ::testing::internal::GetCapturedStdout();
  }

  static std::string text_of(const Widget& text) { return text.call({"get", "1.0", "end-1c"}); }

  struct Uploaded {
    std::string name;  // as the host keeps it
    std::string link;
    std::string output;
  };

  // Uploads `file` through the flow with the host naming it as `naming` says.
  Uploaded upload_named(const HostNaming& naming, const fs::path& file) {
    host_->set_behaviour(naming.behaviour);
    const std::size_t requests_before = host_->requests().size();
    Uploaded uploaded{{}, {}, upload(file)};
    const auto requests = host_->requests();
    EXPECT_EQ(requests.size(), requests_before + 1);
    uploaded.name = naming.host_name.value_or(requests.back()["file"]["filename"].get<std::string>());
    uploaded.link = lumastra::make_link(host_->base_url(), "/uploads/", uploaded.name);
    return uploaded;
  }

  // The one result window there is, once the window manager shows it where the program put
  // it: the program places it after mapping it, which the loop carries out when it is idle.
  std::optional<Widget> shown_result_window() {
    const std::vector<Widget> windows = result_windows();
    EXPECT_EQ(windows.size(), 1u);
    if (windows.size() != 1) return std::nullopt;
    serve(200ms);
    if (!desktop::wait_for_window(kResultTitle)) return std::nullopt;
    return windows.front();
  }

  // Starts the program and serves until the window manager shows its main window, which the
  // result window is then transient to.
  lumastra::ModernImageUploader& start_shown(const json& settings = json::object()) {
    auto& app = start_app(settings);
    EXPECT_TRUE(serve_until([] { return desktop::wait_for_window("Korvelle Uploader", 0).has_value(); }));
    return app;
  }

  // Closes the result windows and waits until the window manager no longer shows one.
  void close_result_windows() {
    for (const Widget& window : result_windows()) window.destroy();
    EXPECT_TRUE(serve_until([] { return desktop::wait_until_gone(kResultTitle, 0); }));
  }

  std::shared_ptr<lumastra::platform::X11Clipboard> clipboard_ =
      std::make_shared<lumastra::platform::X11Clipboard>();
};

TEST_F(SingleUploadTest, AClickInTheDropAreaOpensTheFileDialogAndUploadsThePickedFile) {
  auto& app = start_app();
  lumastra::test::TkDialogAnswerer answerer;
  serve(300ms);
  ASSERT_TRUE(desktop::wait_for_window("Korvelle Uploader"));
  const Widget main_label = app.main_window().drop_label();
  const int click_x = main_label.winfo_int("rootx") + main_label.winfo_int("width") / 2;
  const int click_y = main_label.winfo_int("rooty") + main_label.winfo_int("height") / 2;
  const std::string photo = png_bytes(640, 480);
  const fs::path file = make_file("foto.jpg", photo);
  const std::string source_sha = run_command({"sha256sum", file.string()}).output.substr(0, 64);
  const std::size_t requests_before = host_->requests().size();
  answerer.answer_file_dialog({file.string()});

  const std::string before = stamp_now();
  std::thread clicker([&] {
    run_command({"xdotool", "mousemove", std::to_string(click_x), std::to_string(click_y), "click", "1"});
  });
  const bool shown = serve_until([&] { return !result_windows().empty(); });
  clicker.join();
  const std::string after = stamp_now();
  ASSERT_TRUE(shown);

  ASSERT_EQ(answerer.file_dialogs().size(), 1u);
  EXPECT_EQ(answerer.file_dialogs().back().title, "Resim dosyası seçin");
  // Tk shows the active filter by its label and the start of its patterns.
  EXPECT_EQ(answerer.file_dialogs().back().filter, "Resim dosyaları (*.jpg,*.jpeg,*.png,*.gif,...)");
  EXPECT_FALSE(answerer.file_dialogs().back().multiple);

  const auto requests = host_->requests();
  ASSERT_EQ(requests.size(), requests_before + 1);
  const json& sent = requests.back()["file"];
  const std::string sent_name = sent["filename"];
  expect_unique_name(sent_name, "foto", ".jpg", before, after);
  EXPECT_EQ(sent["content_type"], "image/jpeg");
  EXPECT_EQ(sent["sha256"], source_sha);
  EXPECT_TRUE(host_->stored_file(sent_name) == photo);
  EXPECT_EQ(result_windows().size(), 1u);
}

TEST_F(SingleUploadTest, TheResultWindowShowsTheHostsNameAndLinkAtTheScreensCentre) {
  start_shown();
  const fs::path file = make_file("foto.jpg", png_bytes(640, 480));
  for (const HostNaming& naming : kHostNamings) {
    SCOPED_TRACE(naming.what);
    const Uploaded uploaded = upload_named(naming, file);
    const auto window = shown_result_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->run({"wm", "transient", *window}), ".");
    EXPECT_EQ(window->run({"wm", "resizable", *window}), "0 0");
    EXPECT_EQ(window->run({"wm", "geometry", *window}), "500x400+710+340");
    const Widget main_frame = window->child("main_frame");
    EXPECT_EQ(main_frame.child("info_label").cget("-text"), "Dosya: " + uploaded.name);
    const Widget link_text = main_frame.child("link_frame").child("link_text");
    EXPECT_EQ(text_of(link_text), uploaded.link);
    EXPECT_EQ(link_text.cget("-state"), "disabled");
    const auto mapped = desktop::wait_for_window(kResultTitle);
    ASSERT_TRUE(mapped);
    const auto on_screen = desktop::wait_for_frame_at(*mapped, 710, 340);
    EXPECT_EQ(on_screen.frame_x, 710);
    EXPECT_EQ(on_screen.frame_y, 340);
    EXPECT_EQ(on_screen.width, 500);
    EXPECT_EQ(on_screen.height, 400);
    close_result_windows();
  }
}

TEST_F(SingleUploadTest, TheLocalCopyUnderTheHostsNameKeepsTheFilesBytesModeAndTime) {
  auto& app = start_app();
  const std::string photo = png_bytes(640, 480);
  const fs::path file = make_file("foto.jpg", photo);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24 * 400));
  for (const HostNaming& naming : kHostNamings) {
    SCOPED_TRACE(naming.what);
    const Uploaded uploaded = upload_named(naming, file);
    EXPECT_TRUE(host_->stored_file(uploaded.name) == photo);
    const fs::path copy = app.upload_dir() / uploaded.name;
    EXPECT_NE(uploaded.output.find("✅ Resim yerel olarak kaydedildi: " + copy.string() + "\n"), std::string::npos)
        << uploaded.output;
    EXPECT_TRUE(read_file(copy) == photo);
    struct stat source_info {}, copy_info {};
    ASSERT_EQ(::stat(file.c_str(), &source_info), 0);
    ASSERT_EQ(::stat(copy.c_str(), &copy_info), 0);
    EXPECT_EQ(copy_info.st_mode & 07777, 0444u);
    EXPECT_EQ(copy_info.st_mtim.tv_sec, source_info.st_mtim.tv_sec);
    EXPECT_EQ(copy_info.st_mtim.tv_nsec, source_info.st_mtim.tv_nsec);
    for (const Widget& window : result_windows()) window.destroy();
  }
}

TEST_F(SingleUploadTest, TheWindowsButtonsCopyOpenAndCloseTheHostsLink) {
  start_shown({{"auto_copy_link", true}});
  lumastra::test::TkDialogAnswerer answerer;
  const fs::path file = make_file("foto.jpg", png_bytes(640, 480));
  for (const HostNaming& naming : kHostNamings) {
    SCOPED_TRACE(naming.what);
    ASSERT_TRUE(clipboard_->set_text("önceki pano"));
    const Uploaded uploaded = upload_named(naming, file);
    const auto window = shown_result_window();
    ASSERT_TRUE(window);
    // auto_copy_link is on, yet only the copy button puts the link on the clipboard.
    EXPECT_EQ(clipboard_text(), "önceki pano");
    const Widget buttons = window->child("main_frame").child("button_frame");
    buttons.child("copy_btn").call({"invoke"});
    EXPECT_EQ(clipboard_text(), uploaded.link);

    fs::remove(work_ / "opened");
    buttons.child("open_btn").call({"invoke"});
    EXPECT_TRUE(eventually([&] { return read_file(work_ / "opened") == uploaded.link; }));

    buttons.child("close_btn").call({"invoke"});
    EXPECT_FALSE(window->exists());
    serve(100ms);
    EXPECT_TRUE(serve_until([&] { return desktop::wait_until_gone(kResultTitle, 0); }));
  }
}

TEST_F(SingleUploadTest, CancellingTheDialogDoesNothing) {
  auto& app = start_app();
  lumastra::test::TkDialogAnswerer answerer;
  const std::size_t requests_before = host_->requests().size();
  ::testing::internal::CaptureStdout();
  app.uploads().browse_and_upload();
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(prints_no_line_with(output, {"Upload", "error", "kaydedildi"}));
  EXPECT_EQ(answerer.file_dialogs().size(), 1u);
  EXPECT_TRUE(answerer.message_boxes().empty());
  EXPECT_TRUE(result_windows().empty());
  EXPECT_EQ(host_->requests().size(), requests_before);
  EXPECT_TRUE(fs::is_empty(app.upload_dir()));
}

// Tk's dialog on X11 reads a pattern literally: "*.*" would hide every name without a dot.
TEST_F(SingleUploadTest, AllFilesInTheDialogListsNamesWithoutADot) {
  auto& app = start_app();
  for (const char* name : {"notlar", "resim.png", "belge.txt"}) std::ofstream(work_ / name) << "x";
  lumastra::test::TkDialogAnswerer answerer;
  answerer.choose_filter("Tüm dosyalar");
  app.uploads().browse_and_upload();
  ASSERT_EQ(answerer.file_dialogs().size(), 1u);
  const lumastra::test::SeenFileDialog& dialog = answerer.file_dialogs()[0];
  EXPECT_TRUE(dialog.filter.starts_with("Tüm dosyalar")) << dialog.filter;
  for (const char* name : {"notlar", "resim.png", "belge.txt"}) {
    EXPECT_NE(std::find(dialog.listed.begin(), dialog.listed.end(), name), dialog.listed.end())
        << name << " is missing from " << ::testing::PrintToString(dialog.listed);
  }
}

TEST_F(SingleUploadTest, AFileAtTheLimitGoesAndOneByteMoreIsRefused) {
  struct Case {
    std::optional<int> limit;  // none: the default limit
    std::size_t bytes;
    const char* shown;
  };
  const Case cases[] = {{std::nullopt, 10485760, "10.0"}, {1000, 1000, "0.0"}, {1000000, 1000000, "1.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    start_app(c.limit ? json{{"max_file_size", *c.limit}} : json::object());
    lumastra::test::TkDialogAnswerer answerer;

    const std::size_t before = host_->requests().size();
    upload(make_file("sinirda.jpg", std::string(c.bytes, 'x')));
    ASSERT_EQ(host_->requests().size(), before + 1);
    EXPECT_EQ(host_->requests().back()["file"]["size"], c.bytes);
    EXPECT_EQ(result_windows().size(), 1u);
    EXPECT_TRUE(answerer.message_boxes().empty());

    const std::string refused = upload(make_file("fazla.jpg", std::string(c.bytes + 1, 'x')));
    EXPECT_TRUE(prints_no_line_with(refused, {"Upload", "error", "kaydedildi"}));
    EXPECT_EQ(host_->requests().size(), before + 1);
    EXPECT_EQ(result_windows().size(), 1u);
    ASSERT_EQ(answerer.message_boxes().size(), 1u);
    EXPECT_EQ(answerer.message_boxes()[0].title, "Hata");
    EXPECT_EQ(answerer.message_boxes()[0].icon, "error");
    EXPECT_EQ(answerer.message_boxes()[0].message,
              std::string("Dosya boyutu çok büyük! Maksimum: ") + c.shown + " MB");
    for (const Widget& window : result_windows()) window.destroy();
    app_.reset();
  }
}

// A /proc file's size reads 0 though it has content: it goes out whole, or the size check
// refuses it by what it really holds.
TEST_F(SingleUploadTest, AFileWhoseSizeReadsZeroGoesWithItsContentOrIsRefusedBySize) {
  const fs::path proc_file = "/proc/version";
  ASSERT_EQ(fs::file_size(proc_file), 0u);
  const std::string content = read_file(proc_file);
  struct Case {
    int limit;
    bool sent;
  };
  for (const Case& c : {Case{10485760, true}, Case{static_cast<int>(content.size()) - 1, false}}) {
    SCOPED_TRACE(c.limit);
    start_app({{"max_file_size", c.limit}});
    lumastra::test::TkDialogAnswerer answerer;
    const std::size_t before = host_->requests().size();
    upload(proc_file);
    if (c.sent) {
      ASSERT_EQ(host_->requests().size(), before + 1);
      EXPECT_EQ(host_->requests().back()["file"]["size"], content.size());
      EXPECT_EQ(result_windows().size(), 1u);
      EXPECT_TRUE(answerer.message_boxes().empty());
    } else {
      EXPECT_EQ(host_->requests().size(), before);
      ASSERT_EQ(answerer.message_boxes().size(), 1u);
      EXPECT_EQ(answerer.message_boxes()[0].message, "Dosya boyutu çok büyük! Maksimum: 0.0 MB");
    }
    for (const Widget& window : result_windows()) window.destroy();
    app_.reset();
  }
}

// Each name arrives at the host as made from the file's own name, and the window, the link,
// the clipboard and the local copy carry the host's name as it is: a name is never evaluated.
// The link holds no blank or line break, and leads to the file at the host.
TEST_F(SingleUploadTest, NamesArriveAsMadeAndTravelAsThemselves) {
  auto& app = start_app();
  lumastra::test::TkDialogAnswerer answerer;
  const std::string hostile_stem = "a\"b {c} [exec touch pwned] $HOME; ls\nğüşİıöç";
  struct Case {
    std::string on_disk;
    std::string stem;  // as sent
    std::string ext;
  };
  const Case cases[] = {
      {"tatil.png", "tatil", ".png"},
      {"notlar", "notlar", ""},
      {"a.b.jpg", "a.b", ".jpg"},
      {".png", ".png", ""},
      {hostile_stem + ".jpg", "a_b {c} [exec touch pwned] $HOME; ls\nğüşİıöç", ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_disk);
    const std::string bytes = png_bytes(30, 20);
    const fs::path file = make_file(c.on_disk, bytes);
    const std::string before = stamp_now();
    upload(file);
    const std::string after = stamp_now();

    const std::string name = host_->requests().back()["file"]["filename"];
    expect_unique_name(name, c.stem, c.ext, before, after);
    EXPECT_TRUE(host_->stored_file(name) == bytes);
    const std::string link = lumastra::make_link(host_->base_url(), "/uploads/", name);
    EXPECT_EQ(link.find_first_of(" \n{}[]"), std::string::npos) << link;
    EXPECT_EQ(run_command({"curl", "-sf", "--cacert", host_->ca_file(), link}).output, bytes);
    const std::vector<Widget> windows = result_windows();
    ASSERT_EQ(windows.size(), 1u);
    const Widget main_frame = windows.front().child("main_frame");
    EXPECT_EQ(main_frame.child("info_label").cget("-text"), "Dosya: " + name);
    EXPECT_EQ(text_of(main_frame.child("link_frame").child("link_text")), link);
    main_frame.child("button_frame").child("copy_btn").call({"invoke"});
    EXPECT_EQ(clipboard_text(), link);
    EXPECT_TRUE(read_file(app.upload_dir() / name) == bytes);
    windows.front().destroy();
  }
  EXPECT_FALSE(fs::exists(work_ / "pwned"));
  for (const auto& box : answerer.message_boxes()) EXPECT_EQ(box.title, "📋 Kopyalandı!");
}

// Two files of one name from two folders, uploaded within one second: the host keeps both,
// each under a name of its own that its link leads to.
TEST_F(SingleUploadTest, TwoFilesOfOneNameWithinASecondStayApartAtTheHost) {
  start_app();
  lumastra::test::TkDialogAnswerer answerer;
  std::vector<std::pair<std::string, std::string>> sent;  // the host's name, the bytes
  for (const std::string folder : {"tatil", "iş"}) {
    fs::create_directories(work_ / "picked" / folder);
    const std::string bytes = png_bytes(20 + static_cast<int>(sent.size()), 10);
    upload(make_file(folder + "/foto.png", bytes));
    sent.emplace_back(host_->requests().back()["file"]["filename"], bytes);
  }
  EXPECT_NE(sent[0].first, sent[1].first);
  for (const auto& [name, bytes] : sent) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(host_->stored_file(name) == bytes);
    EXPECT_EQ(run_command({"curl", "-sf", "--cacert", host_->ca_file(),
                           lumastra::make_link(host_->base_url(), "/uploads/", name)}).output, bytes);
  }
  for (const Widget& window : result_windows()) window.destroy();
}

// A 68 KB GIF of 10000x10000 would take 400 MB to decode for its preview: it gets the text.
TEST_F(SingleUploadTest, ThePreviewFitsIn200By150OrSaysResim) {
  start_app();
  struct Case {
    const char* file;
    std::string bytes;
    int shown_width, shown_height;  // 0: the text stands in for the preview
  };
  const Case cases[] = {
      {"genis.png", png_bytes(800, 200), 200, 50},
      {"uzun.png", png_bytes(100, 300), 50, 150},
      {"kucuk.png", png_bytes(120, 80), 120, 80},
      {"orta.gif", uniform_gif(2000, 1000), 200, 100},
      {"notlar.txt", "bir metin dosyası\n", 0, 0},
      {"dev.gif", uniform_gif(10000, 10000), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string output = upload(make_file(c.file, c.bytes));
    EXPECT_EQ(host_->requests().back()["file"]["content_type"], "image/jpeg");
    const std::vector<Widget> windows = result_windows();
    ASSERT_EQ(windows.size(), 1u);
    const Widget image_label = windows.front().child("main_frame").child("preview_frame").child("image_label");
    if (c.shown_width) {
      const std::string image = image_label.cget("-image");
      EXPECT_EQ(image_label.call({"cget", "-text"}), "");
      EXPECT_EQ(image_label.interp().call({"image", "width", image}), std::to_string(c.shown_width));
      EXPECT_EQ(image_label.interp().call({"image", "height", image}), std::to_string(c.shown_height));
      EXPECT_EQ(output.find("Resim önizleme hatası"), std::string::npos) << output;
    } else {
      EXPECT_EQ(image_label.cget("-image"), "");
      EXPECT_EQ(image_label.cget("-text"), "📷 Resim");
      EXPECT_EQ(image_label.cget("-font"), "{Segoe UI} 12");
      EXPECT_EQ(image_label.cget("-fg"), "#6c757d");
      EXPECT_TRUE(std::regex_search(output, std::regex("(^|\n)Resim önizleme hatası: [^\n]+\n"))) << output;
    }
    windows.front().destroy();
  }
}

// The image library once read no ICO under the character rules of our users' locale, and the
// preview fell back to its text.
TEST_F(SingleUploadTest, AnIcoPreviewsUnderTheTurkishLocale) {
  const fs::path ico = work_ / "picked" / "simge.ico";
  // ImageMagick's own tools read and write no ICO under Turkish rules either.
  ASSERT_EQ(run_command({"env", "LC_ALL=C.UTF-8", "convert", "-size", "64x64", "xc:#c82828",
                         "-define", "icon:auto-resize=48,32,16", ico.string()})
                .exit_code,
            0);
  const TurkishLocale turkish;
  ASSERT_TRUE(turkish.available()) << "tr_TR.UTF-8 is missing: scripts/setup generates it";
  start_app();
  const std::string output = upload(ico);
  const std::vector<Widget> windows = result_windows();
  ASSERT_EQ(windows.size(), 1u);
  const Widget image_label = windows.front().child("main_frame").child("preview_frame").child("image_label");
  const std::string image = image_label.cget("-image");
  ASSERT_FALSE(image.empty()) << output;
  EXPECT_EQ(image_label.interp().call({"image", "width", image}), "48");
  EXPECT_EQ(image_label.interp().call({"image", "height", image}), "48");
  EXPECT_EQ(output.find("Resim önizleme hatası"), std::string::npos) << output;
}

TEST_F(SingleUploadTest, ARefusedUploadShowsTheBoxAndNothingElse) {
  auto& app = start_app();
  lumastra::test::TkDialogAnswerer answerer;
  host_->set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "sunucu hatası"}});
  const std::string output = upload(make_file("red.jpg", png_bytes(10, 10)));
  EXPECT_NE(output.find("HTTP error: 500 - sunucu hatası\n"), std::string::npos) << output;
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  EXPECT_EQ(answerer.message_boxes()[0].title, "Hata");
  EXPECT_EQ(answerer.message_boxes()[0].message, "Sunucuya yükleme başarısız!\nSunucu 500 koduyla yanıt verdi.");
  EXPECT_TRUE(result_windows().empty());
  EXPECT_TRUE(fs::is_empty(app.upload_dir()));
}

// The host has the file: a local copy that cannot be made leaves the result window with its
// link on screen, and a warning of its own follows.
TEST_F(SingleUploadTest, ACopyThatCannotBeMadeLeavesTheWindowAndAWarningFollows) {
  struct Case {
    const char* what;
    bool folder_gone;  // else the picked file goes while it is sent
    const char* reason;
  };
  const Case cases[] = {
      {"the uploads folder removed", true, "No such file or directory"},
      {"the picked file deleted during the upload", false, "No such file or directory"},
  };
  auto& app = start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto watch = std::make_shared<BoxWatch>(BoxWatch{app.root(), std::nullopt, false});
    watch_for_box(watch);
    lumastra::test::TkDialogAnswerer answerer;
    const fs::path file = make_file("kayip.jpg", png_bytes(10, 10));
    const std::size_t requests_before = host_->requests().size();
    if (c.folder_gone) fs::remove_all(app.upload_dir());
    // The host takes the whole request, then waits: the file goes meanwhile.
    host_->set_behaviour({{"mode", "normal"}, {"delay_ms", c.folder_gone ? 0 : 3000}});
    std::thread remover([&] {
      if (!c.folder_gone && eventually([&] { return host_->requests().size() > requests_before; }, 20s))
        fs::remove(file);
    });
    const std::string output = upload(file);
    remover.join();
    fs::create_directories(app.upload_dir());

    watch->stopped = true;
    EXPECT_EQ(watch->result_window_shown, std::optional<bool>(true));
    ASSERT_EQ(answerer.message_boxes().size(), 1u);
    EXPECT_EQ(answerer.message_boxes()[0].title, "Uyarı");
    EXPECT_EQ(answerer.message_boxes()[0].icon, "warning");
    const std::string prefix = "Resim yüklendi, link hazır; ancak yerel kopyası kaydedilemedi: ";
    EXPECT_TRUE(answerer.message_boxes()[0].message.starts_with(prefix)) << answerer.message_boxes()[0].message;
    EXPECT_NE(answerer.message_boxes()[0].message.find(c.reason), std::string::npos);
    EXPECT_NE(output.find(std::string("⚠️ Yerel kopya kaydedilemedi: ")), std::string::npos) << output;
    EXPECT_EQ(output.find("kaydedildi:"), std::string::npos) << output;
    const std::vector<Widget> windows = result_windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::string sent = host_->requests().back()["file"]["filename"];
    EXPECT_EQ(text_of(windows[0].child("main_frame").child("link_frame").child("link_text")),
              host_->base_url() + "/uploads/" + sent);
    EXPECT_TRUE(fs::is_empty(app.upload_dir()));
    windows[0].destroy();
  }
}

// A name longer than file systems take: the link keeps it whole, the copy takes it shortened.
TEST_F(SingleUploadTest, AHostNameTooLongForTheDiskIsShortenedForTheCopyOnly) {
  auto& app = start_app();
  lumastra::test::TkDialogAnswerer answerer;
  const std::string name = std::string(150, 'u') + "ğüşıöç" + std::string(150, 'n') + "_20260101_120000.jpg";
  host_->set_behaviour({{"mode", "reply"},
                        {"status", 200},
                        {"content_type", "application/json"},
                        {"body", json{{"success", true}, {"filename", name}}.dump()}});
  const std::string photo = png_bytes(10, 10);
  const std::string output = upload(make_file("uzun.jpg", photo));

  EXPECT_TRUE(answerer.message_boxes().empty());
  const std::vector<Widget> windows = result_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(text_of(windows[0].child("main_frame").child("link_frame").child("link_text")),
            host_->base_url() + "/uploads/" + name);
  const fs::path copy = app.upload_dir() / lumastra::shortened_name(name);
  EXPECT_TRUE(read_file(copy) == photo);
  EXPECT_NE(output.find("✅ Resim yerel olarak kaydedildi: " + copy.string() + "\n"), std::string::npos) << output;
  EXPECT_EQ(std::distance(fs::directory_iterator(app.upload_dir()), fs::directory_iterator()), 1);
}

// The differences from the 1920x1080 screen are odd and negative: halves round down.
TEST_F(SingleUploadTest, AWindowLargerThanTheScreenIsCentredToANegativePosition) {
  auto& app = start_app();
  const Widget big = app.root().root().toplevel("big");
  big.run({"wm", "maxsize", big, 4000, 4000});
  // The window manager fits a new window into the screen when it maps it; asked again
  // afterwards, it grants the size.
  big.geometry("2001x1101");
  serve(200ms);
  big.geometry("2001x1101");
  ASSERT_TRUE(serve_until([&] { return big.winfo_int("width") == 2001 && big.winfo_int("height") == 1101; }));
  lumastra::tk::center_window_on_screen(big);
  EXPECT_EQ(big.run({"wm", "geometry", big}), "2001x1101+-41+-11");
  serve(200ms);
  EXPECT_EQ(big.run({"wm", "geometry", big}), "2001x1101+-41+-11");
  big.destroy();
}

TEST_F(SingleUploadTest, WithoutTheMainWindowTheResultWindowIsARootOfItsOwn) {
  auto& app = start_app();
  const lumastra::tk::Interp main_window = app.root();
  main_window.call({"destroy", "."});
  // The upload's last steps wait for the event loop, which runs while any root window stands.
  const lumastra::tk::Interp bystander = lumastra::tk::Interp::create();
  upload(make_file("yalniz.png", png_bytes(40, 30)));

  std::vector<lumastra::tk::Interp> result;
  for (const lumastra::tk::Interp& interp : lumastra::tk::Interp::all())
    if (interp.call({"wm", "title", "."}) == kResultTitle) result.push_back(interp);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_NE(result[0], main_window);
  const Widget window = result[0].root();
  EXPECT_EQ(window.run({"wm", "geometry", "."}).substr(0, 8), "500x400+");
  EXPECT_TRUE(window.child("main_frame").child("preview_frame").child("image_label").exists());
  EXPECT_TRUE(read_file(app.upload_dir() / host_->requests().back()["file"]["filename"].get<std::string>()) ==
              png_bytes(40, 30));
  serve(200ms);
  EXPECT_TRUE(desktop::wait_for_window(kResultTitle));
  window.child("main_frame").child("button_frame").child("close_btn").call({"invoke"});
  EXPECT_FALSE(result[0].alive());
  bystander.call({"destroy", "."});
}

}  // namespace
