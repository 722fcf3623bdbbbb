#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app_process.hpp"

// A copy of the program in a folder of its own, as an installation would be, and a working
// folder to start it in.
class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() / ("lumastra-app-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base_);
    install(base_ / "program");
    work_ = base_ / "work";
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    // A test may have taken the write permission away.
    std::filesystem::permissions(program_dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(base_);
  }

  void install(const std::filesystem::path& folder) {
    program_dir_ = folder;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(LUMASTRA_EXE, folder / "lumastra");
  }
  void write_work_file(const std::string& name, const std::string& text) {
    std::ofstream(work_ / name, std::ios::binary) << text;
  }
  std::unique_ptr<AppProcess> start() {
    return std::make_unique<AppProcess>(program_dir_ / "lumastra", work_);
  }

  std::filesystem::path base_;
  std::filesystem::path program_dir_;
  std::filesystem::path work_;
};
