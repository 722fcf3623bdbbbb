/*
 * Checks ScreenshotFiles, which is used in two steps. reserve finds a free stamped name in a
 * folder and claims it, and write then fills that file with the encoded picture. An object
 * remembers every name it has handed out, so within one run a name is not reused even after its
 * file is gone, while a new object starts fresh. Each test works in its own temporary folder named
 * after the process id and the test.
 */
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

// The "picture" is just the text's bytes. These tests pass plain text through ScreenshotFiles
// unchanged, which shows that no PNG content is needed here.
std::vector<std::uint8_t> png(const std::string& text) { return {text.begin(), text.end()}; }

// The date is fixed at 2026-03-07 (tm_mon 2). The microsecond is 999999 so that a
// seconds-precision name is shown to ignore the fraction: 09:05:04.999999 still stamps 090504.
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

// Saves a capture as the Print Screen flow does: its name first, its picture once encoded.
class SaveScreenshotFile : public ::testing::Test {
 protected:
  // The process id and test name keep concurrent runs and tests apart, and remove_all first clears
  // anything left from an earlier run.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("lumastra-save-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The static form takes the ScreenshotFiles explicitly so that a second object can stand for a
  // later run. reserve must come before write, since write only receives the path reserve claimed.
  static fs::path save(ScreenshotFiles& files, const fs::path& folder, const LocalTime& time,
                       const std::vector<std::uint8_t>& picture) {
    const fs::path file = files.reserve(folder, time);
    ScreenshotFiles::write(file, picture);
    return file;
  }
  fs::path save(const fs::path& folder, const LocalTime& time, const std::vector<std::uint8_t>& picture) {
    return save(files_, folder, time, picture);
  }

  fs::path folder_;
  ScreenshotFiles files_;
};

TEST_F(SaveScreenshotFile, TakesTheStampedNameThenNumbersLaterOnesWithoutTouchingTheTaken) {
  const LocalTime time = at(9, 5, 4);
  // Another second's files and a numbered name alone do not count as taking the plain name.
  std::ofstream(folder_ / "screenshot_20260307_090503.png") << "a second earlier";
  const fs::path first = save(folder_, time, png("the first capture"));
  EXPECT_EQ(first, folder_ / "screenshot_20260307_090504.png");
  const fs::path second = save(folder_, time, png("the second capture"));
  EXPECT_EQ(second, folder_ / "screenshot_20260307_090504_2.png");
  EXPECT_EQ(save(folder_, time, png("")), folder_ / "screenshot_20260307_090504_3.png");

  EXPECT_EQ(read_file(first), "the first capture");
  EXPECT_EQ(read_file(second), "the second capture");
  EXPECT_EQ(read_file(folder_ / "screenshot_20260307_090503.png"), "a second earlier");
  EXPECT_EQ(save(folder_, at(23, 59, 59), png("x")), folder_ / "screenshot_20260307_235959.png");
  // Captures show private text: the user's alone, and nothing but the captures is left.
  EXPECT_EQ(fs::status(first).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Five entries means the earlier file plus four captures, so no temporary or extra file is left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 5);
}

// Any entry holds its name, a directory or a dangling link too; the link is not followed.
TEST_F(SaveScreenshotFile, AnyEntryUnderTheNameCountsAsTaken) {
  fs::create_directory(folder_ / "screenshot_20260307_090504.png");
  // The link points at a missing target. It still holds "_2", so the capture lands on "_3".
  fs::create_symlink(folder_ / "nowhere", folder_ / "screenshot_20260307_090504_2.png");
  EXPECT_EQ(save(folder_, at(9, 5, 4), png("x")), folder_ / "screenshot_20260307_090504_3.png");
  // Claiming the names never created anything through the dangling link.
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
}

TEST_F(SaveScreenshotFile, CapturesRacingInOneSecondEachGetTheirOwnName) {
  constexpr int kCaptures = 16;
  // The latch releases all 16 threads at once, so their reserve calls race for the same second.
  std::latch start(kCaptures);
  std::vector<fs::path> claimed(kCaptures);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCaptures; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      claimed[static_cast<std::size_t>(i)] = save(folder_, at(12, 0, 0), png(std::to_string(i)));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<fs::path> expected{folder_ / "screenshot_20260307_120000.png"};
  for (int number = 2; number <= kCaptures; ++number)
    expected.insert(folder_ / ("screenshot_20260307_120000_" + std::to_string(number) + ".png"));
  // The set must be exactly the plain name plus "_2" to "_16", so there are no gaps and no name is
  // claimed twice.
  EXPECT_EQ(std::set<fs::path>(claimed.begin(), claimed.end()), expected);
  // Each name holds its own capture, whole.
  for (int i = 0; i < kCaptures; ++i) EXPECT_EQ(read_file(claimed[static_cast<std::size_t>(i)]), std::to_string(i));
}

// A successful capture's file goes, but the host keeps its upload under the name.
TEST_F(SaveScreenshotFile, ANameIsNotHandedOutTwiceInARunThoughItsFileWent) {
  const fs::path first = save(folder_, at(9, 5, 4), png("x"));
  fs::remove(first);
  // The file is gone, but this object still counts the plain name as given out. A different second
  // starts again from the plain name.
  EXPECT_EQ(save(folder_, at(9, 5, 4), png("x")), folder_ / "screenshot_20260307_090504_2.png");
  EXPECT_EQ(save(folder_, at(9, 5, 5), png("x")), folder_ / "screenshot_20260307_090505.png");
  ScreenshotFiles next_run;
  // A new object only sees the folder, where the first name is free again.
  EXPECT_EQ(save(next_run, folder_, at(9, 5, 4), png("x")), first);
}

TEST_F(SaveScreenshotFile, AMissingFolderFailsWithTheNameItTried) {
  const fs::path missing = folder_ / "gone";
  try {
    save(missing, at(9, 5, 4), png("x"));
    FAIL() << "a name was claimed in a missing folder";
  } catch (const std::system_error& e) {
    // The failure carries ENOENT, and its message includes the full path it tried to claim.
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find((missing / "screenshot_20260307_090504.png").string()), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace lumastra
