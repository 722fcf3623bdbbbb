/*
 * Tests that writes into a nearly full uploads folder fail with "No space left on device" and
 * leave the folder's listing unchanged. Each fixture enters a private mount namespace, mounts a 1
 * MiB tmpfs over an uploads folder and fills all but 64 KiB of it. The single-file tests then try
 * a plain copy, a screenshot write and a settings replace. The bulk test uploads three pictures,
 * then checks that the host got every file, that the results window lists each link, and that one
 * warning box names each local copy that failed.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_copy.hpp"
#include "base/files.hpp"
#include "capture/screenshot_file.hpp"
#include "file_text.hpp"
#include "hosted_app_test.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;

// At 389 KiB this is far larger than the 64 KiB left free, so every write of it must fail for lack
// of space.
constexpr std::size_t kPicture = 389 * 1024;

// The uploads folder on a 1 MiB file system of the test's own, in a mount namespace of its
// own, with all but 64 KiB already taken.
class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    // The geteuid check short-circuits, so unshare is only tried as root; without a namespace of
    // its own the test skips rather than mount over the host's tree.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "needs root for a mount namespace";
    // Making every mount recursively private keeps the tmpfs below from propagating back into the
    // parent namespace.
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    // The pid keeps concurrent runs in separate folders.
    base_ = fs::temp_directory_path() / ("lumastra-full-disk-" + std::to_string(::getpid()));
    fs::create_directories(base_ / "uploads");
    ASSERT_EQ(::mount("lumastra", (base_ / "uploads").c_str(), "tmpfs", 0, "size=1m,mode=0700"), 0)
        << std::strerror(errno);
    // 1 MiB minus 64 KiB is 983040 bytes, leaving at most 64 KiB free.
    std::ofstream(uploads() / "earlier.png", std::ios::binary) << std::string(1024 * 1024 - 64 * 1024, 'e');
    // The source picture lies outside the small mount, so reading it takes no space there.
    std::ofstream(base_ / "picture.png", std::ios::binary) << std::string(kPicture, 'p');
    // Holds only "earlier.png"; each test compares against it to prove that no partial or
    // temporary file stayed behind.
    before_ = listing();
  }
  void TearDown() override {
    // base_ is still empty when SetUp skipped before setting it, and then nothing was mounted or
    // created.
    if (base_.empty()) return;
    ::umount(uploads().c_str());
    fs::remove_all(base_);
  }

  fs::path uploads() const { return base_ / "uploads"; }
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(uploads())) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path base_;
  std::set<std::string> before_;
};

TEST_F(FullDiskTest, ACopyThatDoesNotFitLeavesNothingAndSaysWhy) {
  try {
    lumastra::platform::copy_with_times(base_ / "picture.png", uploads() / "kopya.png");
    FAIL() << "the copy fitted";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(listing(), before_);
}

TEST_F(FullDiskTest, AScreenshotThatDoesNotFitLeavesNothingAndSaysWhy) {
  lumastra::LocalTime time;
  time.calendar.tm_year = 126;
  time.calendar.tm_mday = 1;
  try {
    lumastra::ScreenshotFiles files;
    // The reserved name must vanish too when the write fails, or the listing check below would see
    // it.
    lumastra::ScreenshotFiles::write(files.reserve(uploads(), time), std::vector<std::uint8_t>(kPicture, 7));
    FAIL() << "the screenshot fitted";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
  }
  EXPECT_EQ(listing(), before_);
}

TEST_F(FullDiskTest, ASettingsSaveThatDoesNotFitKeepsTheOldFile) {
  // This first save of two bytes fits, so the listing is taken again to include settings.json.
  lumastra::platform::replace_file(uploads() / "settings.json", "{}");
  before_ = listing();
  EXPECT_THROW(lumastra::platform::replace_file(uploads() / "settings.json", std::string(kPicture, ' ')),
               std::system_error);
  // The failed replace must leave the earlier content in place, not a truncated file.
  EXPECT_EQ(read_file(uploads() / "settings.json"), "{}");
  EXPECT_EQ(listing(), before_);
}

// A bulk upload onto a full uploads folder: the host keeps every file, so every link stays in
// the results window, and a warning names the files whose local copy did not fit.
class FullDiskBulkTest : public HostedAppTest {
 protected:
  void SetUp() override {
    HostedAppTest::SetUp();
    // Skipping here still runs TearDown, which unmounts only what was mounted.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "needs root for a mount namespace";
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    fs::create_directories(uploads());
    ASSERT_EQ(::mount("lumastra", uploads().c_str(), "tmpfs", 0, "size=1m,mode=0700"), 0) << std::strerror(errno);
    std::ofstream(uploads() / "earlier.png", std::ios::binary) << std::string(1024 * 1024 - 64 * 1024, 'e');
  }
  void TearDown() override {
    // The app is destroyed first so that nothing still holds files open in the tmpfs, which would
    // make umount fail as busy.
    app_.reset();
    ::umount(uploads().c_str());
    HostedAppTest::TearDown();
  }
  fs::path uploads() const { return work_ / "uploads"; }
};

TEST_F(FullDiskBulkTest, EveryLinkStaysAndTheCopiesThatDidNotFitAreNamed) {
  auto& app = start_with_host();
  std::vector<fs::path> files;
  for (const char* name : {"deniz.png", "dağ.png", "kuş.png"}) {
    files.push_back(work_ / name);
    std::ofstream(files.back(), std::ios::binary) << std::string(kPicture, 'p');
  }
  const std::size_t requests_before = host_->requests().size();
  lumastra::test::TkDialogAnswerer answerer;
  ::testing::internal::CaptureStdout();
  app.uploads().upload_multiple_images(files);
  ASSERT_TRUE(serve_until_uploads_end());
  const std::string output = ::testing::internal::GetCapturedStdout();

  const auto requests = host_->requests();
  // Exactly one request per file shows that the host received all three, even though every local
  // copy failed.
  ASSERT_EQ(requests.size(), requests_before + 3);
  std::string listed;
  // Builds the expected link list in request order, for example "1. <base_url>/uploads/<name>" on
  // each line.
  for (std::size_t i = 0; i < 3; ++i)
    listed += std::to_string(i + 1) + ". " + host_->base_url() + "/uploads/" +
              requests[requests_before + i]["file"]["filename"].get<std::string>() + "\n";
  std::optional<lumastra::tk::Widget> results;
  for (const lumastra::tk::Widget& child : app.root().root().children())
    if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == "✅ Toplu Yükleme Tamamlandı")
      results = child;
  ASSERT_TRUE(results) << output;
  const lumastra::tk::Widget main_frame = results->child("main_frame");
  EXPECT_EQ(main_frame.child("title_label").cget("-text"), "✅ 3 Resim Başarıyla Yüklendi!");
  EXPECT_EQ(main_frame.child("links_frame").child("text_frame").child("text_widget").call({"get", "1.0", "end-1c"}),
            listed);

  // A single box carries every failed copy, not one box per file.
  ASSERT_EQ(answerer.message_boxes().size(), 1u);
  const auto& box = answerer.message_boxes()[0];
  EXPECT_EQ(box.title, "Uyarı");
  EXPECT_EQ(box.icon, "warning");
  const std::string head = "Tüm resimler yüklendi, linkler hazır; ancak bazı yerel kopyalar kaydedilemedi:\n";
  EXPECT_TRUE(box.message.starts_with(head + "deniz.png: ")) << box.message;
  for (const char* name : {"\ndağ.png: ", "\nkuş.png: "}) EXPECT_NE(box.message.find(name), std::string::npos) << box.message;
  EXPECT_NE(box.message.find("No space left on device"), std::string::npos) << box.message;
  EXPECT_NE(output.find("⚠️ Yerel kopya kaydedilemedi: "), std::string::npos) << output;
  // Only earlier.png remains, since none of the three copies fitted.
  EXPECT_EQ(std::distance(fs::directory_iterator(uploads()), fs::directory_iterator()), 1);
  results->destroy();
}

}  // namespace
