#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app_process.hpp"
#include "child_process.hpp"
#include "desktop.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::test::ScopedEnv;

const std::string kMainTitle = "Korvelle Uploader";
const std::string kHidden = "🚀 Windows açılışında tray modunda başlatılıyor...\n";
const std::string kHotkey = "Print Screen tuş dinleyicisi aktif\n";

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The argument list of a process, as the kernel keeps it.
std::vector<std::string> command_line(pid_t pid) {
  const std::string text = read_text("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> words;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\0', from);
    words.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return words;
}

// The process running `executable`.
std::optional<pid_t> process_running(const fs::path& executable) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) == executable) return std::stoi(entry.path().filename());
  }
  return std::nullopt;
}

// The program installed in a folder of its own, for a new account: a home of the test's with
// no configuration folder yet.
class LoginStart : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("lumastra-login-app-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    program_dir_ = base_ / "program a & b (c)";
    fs::create_directories(program_dir_);
    fs::copy_file(LUMASTRA_EXE, program_dir_ / "lumastra");
    fs::create_directories(base_ / "home");
    autostart_ = base_ / "home" / ".config" / "autostart";
    home_.emplace("HOME", (base_ / "home").string());
    config_home_.emplace("XDG_CONFIG_HOME", std::nullopt);
    config_dirs_.emplace("XDG_CONFIG_DIRS", (base_ / "system").string());
  }
  void TearDown() override {
    home_.reset();
    config_home_.reset();
    config_dirs_.reset();
    fs::remove_all(base_);
  }

  fs::path base_;
  fs::path program_dir_;
  fs::path autostart_;
  std::optional<ScopedEnv> home_;
  std::optional<ScopedEnv> config_home_;
  std::optional<ScopedEnv> config_dirs_;
};

// The saved auto-start choice and the login argument: the main window is built but stays
// hidden, and the hotkey is still registered once the loop runs. Started by hand, it shows.
TEST_F(LoginStart, ALoginStartWithAutoStartOnBeginsHidden) {
  std::ofstream(program_dir_ / "desktop_config.json") << R"({"auto_startup": true})";
  {
    AppProcess app(program_dir_ / "lumastra", program_dir_, {"--startup"});
    ASSERT_TRUE(app.wait_for_output(kHotkey)) << app.output() << app.errors();
    const std::string output = app.output();
    const std::size_t hidden = output.find(kHidden);
    ASSERT_NE(hidden, std::string::npos) << output;
    EXPECT_LT(hidden, output.find(kHotkey));
    EXPECT_EQ(output.find("Manuel açılış"), std::string::npos) << output;
    EXPECT_FALSE(desktop::wait_for_window(kMainTitle, 1));
    app.signal(SIGINT);
    EXPECT_EQ(app.wait_for_exit(), 0);
  }
  AppProcess by_hand(program_dir_ / "lumastra", program_dir_);
  ASSERT_TRUE(desktop::wait_for_window(kMainTitle)) << by_hand.output();
  // Its lines reach the test a moment after the window maps.
  EXPECT_TRUE(by_hand.wait_for_output("🖥️ Manuel açılış - Ana pencere gösteriliyor...\n")) << by_hand.output();
}

// A user started through a relative start path ticks the box and saves; the autostart folder
// is made for the entry, and a real autostart launcher then starts it: the program in its own folder, with the argument, hidden.
TEST_F(LoginStart, TheSavedEntryStartsTheProgramHiddenInItsFolder) {
  {
    AppProcess app("./lumastra", program_dir_);
    const auto main_window = desktop::wait_for_window(kMainTitle);
    ASSERT_TRUE(main_window) << app.output() << app.errors();
    const auto settings_button = desktop::wait_for_colour(*main_window, 0xff9800);
    ASSERT_TRUE(settings_button);
    desktop::click(*main_window, settings_button->centre_x(), settings_button->centre_y());
    const auto dialog = desktop::wait_for_window("⚙️ Ayarlar");
    ASSERT_TRUE(dialog);
    const auto placed = desktop::wait_for_frame_at(*dialog, (1920 - 500) / 2, (1080 - 450) / 2, 2);
    desktop::move_pointer_away();
    const auto shot = desktop::screenshot(placed);
    const auto startup_box = desktop::find_colour(shot, 0xf8f9fa);
    const auto blue = desktop::find_colour(shot, 0x0078d4);
    ASSERT_TRUE(startup_box && blue);
    desktop::click(placed, startup_box->left + 80, startup_box->top + 22);
    // The save button is the lowest blue of the dialog, in its middle.
    desktop::click(placed, placed.width / 2, blue->bottom - 10);
    ASSERT_TRUE(eventually([&] { return fs::exists(autostart_ / "Lumastra.desktop"); })) << app.output();
    app.signal(SIGINT);
    EXPECT_EQ(app.wait_for_exit(), 0);
  }
  const fs::path entry = autostart_ / "Lumastra.desktop";
  const std::string text = read_text(entry);
  EXPECT_NE(text.find("\nExec=\"" + (program_dir_ / "lumastra").string() + "\" --startup\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPath=" + program_dir_.string() + "\n"), std::string::npos) << text;
  EXPECT_EQ(run_command({"desktop-file-validate", entry.string()}).exit_code, 0);
  EXPECT_NE(read_text(program_dir_ / "desktop_config.json").find("\"auto_startup\": true"), std::string::npos);

  // dex leaves the program behind when it ends; this process takes it over, to end it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const fs::path output = base_ / "login-output.txt";
  ASSERT_EQ(run_command({"sh", "-c", "cd / && exec dex -a >\"$0\" 2>&1", output.string()}).exit_code, 0);
  ASSERT_TRUE(eventually([&] { return read_text(output).find(kHotkey) != std::string::npos; }, std::chrono::seconds(15)))
      << read_text(output);
  const auto started = process_running(program_dir_ / "lumastra");
  ASSERT_TRUE(started);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*started) + "/cwd"), program_dir_);
  EXPECT_EQ(command_line(*started), (std::vector<std::string>{(program_dir_ / "lumastra").string(), "--startup"}));
  EXPECT_NE(read_text(output).find(kHidden), std::string::npos) << read_text(output);
  EXPECT_FALSE(desktop::wait_for_window(kMainTitle, 1));
  end_process(*started);
}

}  // namespace
