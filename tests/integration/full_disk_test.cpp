#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "capture/screenshot_file.hpp"
#include "file_text.hpp"
#include "platform/file_copy.hpp"
#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPicture = 389 * 1024;

// The uploads folder on a 1 MiB file system of the test's own, in a mount namespace of its
// own, with all but 64 KiB already taken.
class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "needs root for a mount namespace";
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    base_ = fs::temp_directory_path() / ("lumastra-full-disk-" + std::to_string(::getpid()));
    fs::create_directories(base_ / "uploads");
    ASSERT_EQ(::mount("lumastra", (base_ / "uploads").c_str(), "tmpfs", 0, "size=1m,mode=0700"), 0)
        << std::strerror(errno);
    std::ofstream(uploads() / "earlier.png", std::ios::binary) << std::string(1024 * 1024 - 64 * 1024, 'e');
    std::ofstream(base_ / "picture.png", std::ios::binary) << std::string(kPicture, 'p');
    before_ = listing();
  }
  void TearDown() override {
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
    lumastra::ScreenshotFiles::write(files.reserve(uploads(), time), std::vector<std::uint8_t>(kPicture, 7));
    FAIL() << "the screenshot fitted";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
  }
  EXPECT_EQ(listing(), before_);
}

TEST_F(FullDiskTest, ASettingsSaveThatDoesNotFitKeepsTheOldFile) {
  lumastra::platform::replace_file(uploads() / "settings.json", "{}");
  before_ = listing();
  EXPECT_THROW(lumastra::platform::replace_file(uploads() / "settings.json", std::string(kPicture, ' ')),
               std::system_error);
  EXPECT_EQ(read_file(uploads() / "settings.json"), "{}");
  EXPECT_EQ(listing(), before_);
}

}  // namespace
