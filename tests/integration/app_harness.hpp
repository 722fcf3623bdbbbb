#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/modern_image_uploader.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"

// Runs the application in the test's own process, in a working folder of the test's: its
// start-up runs as usual and its event loop is ended right away, so that the test drives the
// program through its operations and its windows. Windows are found by their widget paths.
class AppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lumastra::tk::initialize(); }

  void SetUp() override {
    previous_dir_ = std::filesystem::current_path();
    work_ = std::filesystem::temp_directory_path() /
            ("lumastra-work-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    std::filesystem::current_path(work_);
  }

  void TearDown() override {
    app_.reset();
    std::filesystem::current_path(previous_dir_);
    std::filesystem::remove_all(work_);
  }

  // The program's options for a test that is not about its sequencing delays: they are cut
  // short. A test about one passes options with `lumastra::Delays{}`.
  static lumastra::AppOptions quick_options() {
    lumastra::AppOptions options;
    options.delays = lumastra::quick_delays();
    return options;
  }

  // The uploads folder lies in the working folder unless `options` names one.
  lumastra::ModernImageUploader& start(lumastra::platform::Facilities facilities,
                                       lumastra::AppOptions options = quick_options()) {
    if (!options.upload_dir) options.upload_dir = work_ / "uploads";
    app_ = std::make_unique<lumastra::ModernImageUploader>(std::move(facilities), std::move(options));
    lumastra::tk::after(std::chrono::milliseconds(0), [] { lumastra::tk::request_end(); });
    app_->run();
    return *app_;
  }

  // Serves events for a while, as the running program would.
  static void serve(std::chrono::milliseconds duration) {
    lumastra::tk::after(duration, [] { lumastra::tk::request_end(); });
    lumastra::tk::run_loop();
  }

  // Serves events, as the running program would, until `done` holds or `limit` passes.
  static bool serve_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      serve(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Serves events until every upload started has run its last steps on the UI thread: the flows
  // hand their exchanges to threads of their own.
  bool serve_until_uploads_end(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    return serve_until([this] { return app_->uploads_under_way() == 0; }, limit);
  }

  std::filesystem::path work_;
  std::unique_ptr<lumastra::ModernImageUploader> app_;

 private:
  std::filesystem::path previous_dir_;
};
