#include "capture/screenshot_file.hpp"

#include <unistd.h>

#include <fstream>
#include <latch>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "file_text.hpp"

namespace lumastra {
namespace {

namespace fs = std::filesystem;

LocalTime at(int hour, int minute, int second) {
  LocalTime time;
  time.calendar.tm_year = 2026 - 1900;
  time.calendar.tm_mon = 2;
  time.calendar.tm_mday = 7;
  time.calendar.tm_hour = hour;
  time.calendar.tm_min = minute;
  time.calendar.tm_sec = second;
  time.microsecond = 999999;
  return time;
}

class ClaimScreenshotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("lumastra-claim-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  ScreenshotFiles files_;
};

TEST_F(ClaimScreenshotFile, TakesTheStampedNameThenNumbersLaterOnesWithoutTouchingTheTaken) {
  const LocalTime time = at(9, 5, 4);
  // Another second's files and a numbered name alone do not count as taking the plain name.
  std::ofstream(folder_ / "screenshot_20260307_090503.png") << "a second earlier";
  const fs::path first = files_.claim(folder_, time);
  EXPECT_EQ(first, folder_ / "screenshot_20260307_090504.png");
  EXPECT_TRUE(fs::is_regular_file(first));
  EXPECT_EQ(fs::file_size(first), 0u);

  std::ofstream(first) << "the first capture";
  const fs::path second = files_.claim(folder_, time);
  EXPECT_EQ(second, folder_ / "screenshot_20260307_090504_2.png");
  std::ofstream(second) << "the second capture";
  EXPECT_EQ(files_.claim(folder_, time), folder_ / "screenshot_20260307_090504_3.png");

  EXPECT_EQ(read_file(first), "the first capture");
  EXPECT_EQ(read_file(second), "the second capture");
  EXPECT_EQ(read_file(folder_ / "screenshot_20260307_090503.png"), "a second earlier");
  EXPECT_EQ(files_.claim(folder_, at(23, 59, 59)), folder_ / "screenshot_20260307_235959.png");
}

// Any entry holds its name, a directory or a dangling link too; the link is not followed.
TEST_F(ClaimScreenshotFile, AnyEntryUnderTheNameCountsAsTaken) {
  fs::create_directory(folder_ / "screenshot_20260307_090504.png");
  fs::create_symlink(folder_ / "nowhere", folder_ / "screenshot_20260307_090504_2.png");
  EXPECT_EQ(files_.claim(folder_, at(9, 5, 4)), folder_ / "screenshot_20260307_090504_3.png");
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
}

TEST_F(ClaimScreenshotFile, CapturesRacingInOneSecondEachGetTheirOwnName) {
  constexpr int kCaptures = 16;
  std::latch start(kCaptures);
  std::vector<fs::path> claimed(kCaptures);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCaptures; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      claimed[static_cast<std::size_t>(i)] = files_.claim(folder_, at(12, 0, 0));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<fs::path> expected{folder_ / "screenshot_20260307_120000.png"};
  for (int number = 2; number <= kCaptures; ++number)
    expected.insert(folder_ / ("screenshot_20260307_120000_" + std::to_string(number) + ".png"));
  EXPECT_EQ(std::set<fs::path>(claimed.begin(), claimed.end()), expected);
}

// A successful capture's file goes, but the host keeps its upload under the name.
TEST_F(ClaimScreenshotFile, ANameIsNotHandedOutTwiceInARunThoughItsFileWent) {
  const fs::path first = files_.claim(folder_, at(9, 5, 4));
  fs::remove(first);
  EXPECT_EQ(files_.claim(folder_, at(9, 5, 4)), folder_ / "screenshot_20260307_090504_2.png");
  EXPECT_EQ(files_.claim(folder_, at(9, 5, 5)), folder_ / "screenshot_20260307_090505.png");
  EXPECT_EQ(ScreenshotFiles().claim(folder_, at(9, 5, 4)), first);
}

TEST_F(ClaimScreenshotFile, AMissingFolderFailsWithTheNameItTried) {
  const fs::path missing = folder_ / "gone";
  try {
    files_.claim(missing, at(9, 5, 4));
    FAIL() << "a name was claimed in a missing folder";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find((missing / "screenshot_20260307_090504.png").string()), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace lumastra
