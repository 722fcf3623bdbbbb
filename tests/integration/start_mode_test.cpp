/*
 * Checks start-mode detection, which these tests expect to report a login start in three cases:
 * the --startup argument is present, the system has been up under sixty seconds, or the running
 * executable itself sits in an autostart folder. The fixture points XDG_CONFIG_HOME and the head
 * of XDG_CONFIG_DIRS at per-test temporary folders, so autostart entries can be placed and removed
 * freely. In-process tests inject the up-time through a callback. StartedByParent runs the
 * separately built probe under copied shells, so the real parent process's name is part of the
 * check.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "scoped_env.hpp"
#include "settings/start_mode.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::StartMode;
using lumastra::test::ScopedEnv;

// Autostart folders of the test's own: XDG_CONFIG_HOME and the first of XDG_CONFIG_DIRS.
class StartModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and separate tests apart. remove_all clears
    // what an earlier run that stopped early may have left.
    base_ = fs::temp_directory_path() / ("lumastra-start-mode-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(user_folder());
    fs::create_directories(system_folder());
    // /etc/xdg stays in the list after the test's system folder, so the test's folder is the first
    // one looked at.
    config_home_.emplace("XDG_CONFIG_HOME", (base_ / "user").string());
    config_dirs_.emplace("XDG_CONFIG_DIRS", (base_ / "system").string() + ":/etc/xdg");
  }
  void TearDown() override {
    // The environment holders are reset before the folders go, so the variables no longer name the
    // folders while they are being deleted.
    config_home_.reset();
    config_dirs_.reset();
    fs::remove_all(base_);
  }

  fs::path user_folder() const { return base_ / "user" / "autostart"; }
  fs::path system_folder() const { return base_ / "system" / "autostart"; }

  // The default up-time of 3600 seconds is far past the 60-second boundary that the first test
  // pins down. The arguments and the autostart folders alone then decide.
  static bool detect(std::vector<std::string> arguments, double seconds_since_boot = 3600) {
    return StartMode(std::move(arguments), [seconds_since_boot] { return seconds_since_boot; }).is_windows_startup();
  }

  fs::path base_;
  std::optional<ScopedEnv> config_home_;
  std::optional<ScopedEnv> config_dirs_;
};

TEST_F(StartModeTest, TheArgumentAndTheUpTimeDecideInThisProcess) {
  struct Case {
    std::vector<std::string> arguments;
    double seconds_since_boot;
    bool at_login;
  };
  // --startup counts only when spelled exactly and only after the program name. A list whose only
  // entry is --startup gives false, because that entry is taken as argv[0]. Up-time counts
  // strictly below 60: 59.999 gives true and 60 gives false.
  const Case cases[] = {
      {{"./lumastra", "--startup"}, 3600, true},
      {{"lumastra", "-v", "--startup"}, 3600, true},
      {{"--startup"}, 3600, false},
      {{"lumastra", "--Startup"}, 3600, false},
      {{"lumastra", "--startup=1"}, 3600, false},
      {{}, 3600, false},
      {{"lumastra"}, 0.5, true},
      {{"lumastra"}, 59.999, true},
      {{"lumastra"}, 60, false},
      {{"lumastra"}, 86400, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    // The message lists the arguments and the up-time, so a failing row can be told apart from the
    // others.
    EXPECT_EQ(detect(c.arguments, c.seconds_since_boot), c.at_login) << shown << c.seconds_since_boot;
  }
}

// The running program is this test; an entry counts when it is that very file.
TEST_F(StartModeTest, TheProgramOrALinkToItInAnAutostartFolderCounts) {
  // /proc/self/exe resolves to the test binary that is running, which is what an entry must lead
  // to.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  struct Case {
    std::string what;
    std::function<void()> place;
    bool at_login;
  };
  // A symlink or hard link to the running file counts when its name has no suffix, a .desktop
  // suffix in any letter case, or .sh. A .lnk name does not count, and neither does a
  // byte-identical copy or a desktop entry whose Exec line names the file.
  const Case cases[] = {
      {"nothing there", [] {}, false},
      {"a link without suffix", [&] { fs::create_symlink(self, user_folder() / "lumastra"); }, true},
      {"a link named .desktop", [&] { fs::create_symlink(self, user_folder() / "Lumastra.DESKTOP"); }, true},
      {"a hard link named .sh", [&] { fs::create_hard_link(self, user_folder() / "start.sh"); }, true},
      {"a link in the all-users folder", [&] { fs::create_symlink(self, system_folder() / "lumastra"); }, true},
      {"a link of another kind", [&] { fs::create_symlink(self, user_folder() / "lumastra.lnk"); }, false},
      {"a copy", [&] { fs::copy_file(self, user_folder() / "lumastra"); }, false},
      {"a desktop entry naming it", [&] { std::ofstream(user_folder() / "Lumastra.desktop") << "[Desktop Entry]\nExec=" << self.string() << "\n"; }, false},
  };
  for (const Case& c : cases) {
    // Both folders are rebuilt for each case, so an entry left by an earlier case cannot make a
    // later one pass.
    fs::remove_all(user_folder());
    fs::remove_all(system_folder());
    fs::create_directories(user_folder());
    fs::create_directories(system_folder());
    c.place();
    EXPECT_EQ(detect({"lumastra"}), c.at_login) << c.what;
  }
}

TEST_F(StartModeTest, WithoutAPerUserFolderTheFolderTestSaysNo) {
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), system_folder() / "lumastra");
  // This first proves that the system-folder link alone is detected before the per-user folder is
  // taken away.
  ASSERT_TRUE(detect({"lumastra"}));
  // HOME is unset too, so the per-user folder cannot be derived from the home directory either.
  const ScopedEnv home("HOME", std::nullopt);
  {
    const ScopedEnv config_home("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_FALSE(detect({"lumastra"}));
    // With no per-user folder, the folder test answers no even though the system link exists. The
    // argument still counts.
    EXPECT_TRUE(detect({"lumastra", "--startup"}));
  }
  // An empty XDG_CONFIG_HOME is expected to behave like an unset one.
  const ScopedEnv config_home("XDG_CONFIG_HOME", "");
  EXPECT_FALSE(detect({"lumastra"}));
}

// The probe program started by real parents: copies of a shell under the launchers' names,
// which run it as a child of their own.
class StartedByParent : public StartModeTest {
 protected:
  // Copies dash under the given name, so the probe's parent process carries that name. The prefix
  // lets a wrapper such as unshare run ahead of the shell.
  std::string run_probe_under(const std::string& parent_name, std::vector<std::string> prefix = {}) {
    const fs::path shell = base_ / "bin" / parent_name;
    fs::create_directories(shell.parent_path());
    fs::copy_file("/bin/dash", shell, fs::copy_options::overwrite_existing);
    // "; true" keeps the shell from replacing itself with its last command.
    prefix.insert(prefix.end(), {shell.string(), "-c", std::string("'") + LUMASTRA_PROBE + "'; true"});
    // The probe prints yes or no followed by a newline. That captured output is what the tests
    // compare.
    return run_command(prefix).output;
  }
};

TEST_F(StartedByParent, ASessionManagerOrTheUsersSystemdIsALoginLauncher) {
  struct Case {
    std::string parent;
    std::string answer;
  };
  const Case cases[] = {
      {"gnome-session-binary", "yes\n"}, {"Gnome-Session-Binary", "yes\n"}, {"XFCE4-SESSION", "yes\n"},
      {"ksmserver", "yes\n"},            {"systemd", "yes\n"},              {"gnome-terminal", "no\n"},
      {"dash", "no\n"},
  };
  // The names are matched without regard to letter case. A terminal or a plain shell as the parent
  // gives no.
  for (const Case& c : cases) EXPECT_EQ(run_probe_under(c.parent), c.answer) << c.parent;
}

// In a PID namespace of its own the shell named systemd is PID 1, as the system's manager is.
TEST_F(StartedByParent, SystemdAsPidOneIsNot) {
  // This trial run detects systems that do not allow this user unprivileged PID namespaces; the
  // test is skipped there instead of failing.
  if (run_command({"unshare", "--pid", "--fork", "--mount-proc", "true"}).exit_code != 0)
    GTEST_SKIP() << "no PID namespaces for this user";
  EXPECT_EQ(run_probe_under("systemd", {"unshare", "--pid", "--fork", "--mount-proc"}), "no\n");
}

TEST_F(StartedByParent, TheProgramStartedFromAnAutostartFolderIsStartedAtLogin) {
  // A probe copy that is itself inside the autostart folder counts, because its own path lies
  // there. The probe's fixed up-time rules out the boot window.
  fs::copy_file(LUMASTRA_PROBE, user_folder() / "lumastra-probe");
  EXPECT_EQ(run_command({(user_folder() / "lumastra-probe").string()}).output, "yes\n");
  fs::copy_file(LUMASTRA_PROBE, base_ / "lumastra-probe");
  EXPECT_EQ(run_command({(base_ / "lumastra-probe").string()}).output, "no\n");
  // The same copy outside the folder gives no, until the argument is added.
  EXPECT_EQ(run_command({(base_ / "lumastra-probe").string(), "--startup"}).output, "yes\n");
}

}  // namespace
