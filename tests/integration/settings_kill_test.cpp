#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "config/config.hpp"
#include "file_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SettingsKillTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("lumastra-settings-kill-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  static std::string text_of(bool auto_copy) {
    lumastra::Config record = lumastra::default_config();
    record["auto_copy_link"] = auto_copy;
    record["auto_startup"] = !auto_copy;
    return lumastra::settings_text(record);
  }

  static std::size_t entries() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("."), fs::directory_iterator()));
  }

  fs::path folder_;
  fs::path previous_;
};

// Killed at random moments of a save, the program leaves the settings whole: the old choice
// or the new one. The temporaries it leaves go with the next save, and no name a dead save
// held stops it.
TEST_F(SettingsKillTest, AKillMidSaveLeavesTheOldOrTheNewSettingsWhole) {
  lumastra::write_config(lumastra::default_config());
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> microseconds(0, 20000);
  const std::string off = text_of(false);
  const std::string on = text_of(true);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProcess saver({SAVING_PROGRAM});
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    ::kill(saver.pid(), SIGKILL);
    ASSERT_EQ(saver.wait_for_exit(10s), -1);
    const std::string text = read_file(lumastra::settings_file_name);
    if (text != off && text != on) {
      EXPECT_EQ(text, lumastra::settings_text(lumastra::default_config()));
    }
  }
  lumastra::write_config(lumastra::default_config());
  EXPECT_EQ(entries(), 1u);
}

// A later process may get the pid of one that died mid-save: the names that one left are
// skipped, not tripped over.
TEST_F(SettingsKillTest, ATemporaryNameHeldByTheSamePidIsPassedBy) {
  const std::string own = "." + std::string(lumastra::settings_file_name) + ".tmp-" + std::to_string(::getpid()) + "-";
  for (int number = 0; number < 64; ++number) std::ofstream(own + std::to_string(number)) << "{";
  lumastra::write_config(lumastra::default_config());
  lumastra::write_config(lumastra::default_config());
  EXPECT_EQ(read_file(lumastra::settings_file_name), lumastra::settings_text(lumastra::default_config()));
  // Our own pid runs: its names are in use and stay.
  EXPECT_EQ(entries(), 65u);
}

}  // namespace
