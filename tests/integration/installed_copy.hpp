#pragma once

// The program copied into a folder of its own, and a working folder whose configuration points
// at the test image host, as a user's installation has them. Needs LUMASTRA_EXE.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "scoped_env.hpp"
#include "test_image_host.hpp"

class InstalledCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("lumastra-installed-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "program");
    std::filesystem::create_directories(work());
    std::filesystem::copy_file(LUMASTRA_EXE, program());
    lumastra::Config config = lumastra::default_config();
    config["server_url"] = host_.base_url();
    config["upload_endpoint"] = host_.upload_endpoint();
    adjust(config);
    std::ofstream(work() / "korvelle_config.json") << config.dump();
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  // A test's own changes to the configuration it starts with.
  virtual void adjust(lumastra::Config&) {}

  std::filesystem::path program() const { return base_ / "program" / "lumastra"; }
  std::filesystem::path work() const { return base_ / "work"; }

  std::filesystem::path base_;
  TestImageHost host_;
  lumastra::test::ScopedEnv ca_{"SSL_CERT_FILE", host_.ca_file()};
};
