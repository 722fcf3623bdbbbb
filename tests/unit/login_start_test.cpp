/*
 * Unit tests for the Linux login-start support. They check the autostart desktop entry text and
 * its Exec quoting, both against fixed strings and against the external desktop-file-validate tool
 * and systemd's xdg-autostart generator. They also cover how the startup folders follow the XDG
 * base-directory variables and HOME, which file names and parent processes count, the /proc-based
 * parent and uptime readings, recognizing the running executable through links, and merging saved
 * choices into a loaded Config. TempFolder gives each test its own scratch directory, and
 * read_text loads a whole file for comparison.
 */
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "platform/autostart/linux/desktop_entry.hpp"
#include "platform/autostart/login_start.hpp"
#include "platform/autostart/process_info.hpp"
#include "scoped_env.hpp"
#include "settings/saved_settings.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::platform::ParentProcess;
using lumastra::test::ScopedEnv;

// Scratch directory named from the process id and the current test name, so tests and concurrent
// runs do not share files; it can only be built inside a running test because the constructor
// reads current_test_info().
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("lumastra-login-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes leftovers of an earlier run with the same pid and test name before
    // the directory is recreated empty.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps newlines untranslated, so the returned text matches the file byte for byte.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The expected text shows Path as the program's parent folder and Exec as the quoted program path
// followed by --startup.
TEST(AutostartEntry, IsTheWholeFileForThePlainCase) {
  EXPECT_EQ(lumastra::platform::login_entry_text("/opt/lumastra/lumastra"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Lumastra\n"
            "Exec=\"/opt/lumastra/lumastra\" --startup\n"
            "Path=/opt/lumastra\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

// Each value is what the file holds, for the reader to undo: the string escapes first, then
// the quoting of the argument.
TEST(AutostartEntry, ExecQuotesEveryReservedCharacter) {
  // Quoting puts a backslash before a double quote, backtick, dollar or backslash, then string
  // escaping doubles that backslash; for example /a"b becomes "/a\"b" and then "/a\\"b". A percent
  // is doubled, and a tab or newline is written as the two characters \t or \n.
  struct Case {
    std::string argument;
    std::string written;
  };
  const Case cases[] = {
      {"/a b/x", R"("/a b/x")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%/x %f", R"("/100%%/x %%f")"},
      {"/a'b&c;d|e*f?g#h(i)<j>~k", R"("/a'b&c;d|e*f?g#h(i)<j>~k")"},
      {"/a\tb\nc", R"("/a\tb\nc")"},
      {"/ağaç 📷", R"("/ağaç 📷")"},
  };
  for (const Case& c : cases) EXPECT_EQ(lumastra::platform::desktop_exec_argument(c.argument), c.written) << c.argument;
}

// desktop-file-validate checks the keys, the values and the quoting of Exec.
TEST(AutostartEntry, PassesTheValidatorForAwkwardProgramPaths) {
  TempFolder folder;
  // A plain path, a non-ASCII path with spaces, and a path holding every reserved character from
  // the quoting cases.
  for (const std::string program : {"/opt/lumastra/lumastra", "/home/u/Uygulamalar/ağaç dalı/lumastra",
                                    "/a \"b\" `c` $d \\e 100% 'f' & g; h|i*j?k#l(m)<n>~o/lumastra"}) {
    const fs::path entry = folder.path() / "Lumastra.desktop";
    std::ofstream(entry, std::ios::binary) << lumastra::platform::login_entry_text(program);
    // The validator must exit with 0 and print nothing, so a warning also fails the case; the tool
    // has to be installed where the tests run.
    const CommandResult validated = run_command({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.exit_code, 0) << program << "\n" << validated.output;
    EXPECT_EQ(validated.output, "") << program;
  }
}

// systemd's generator reads the entry as the user manager would and writes the unit it starts.
TEST(AutostartEntry, SystemdsGeneratorStartsTheProgramInItsFolderWithTheArgument) {
  TempFolder folder;
  const fs::path config = folder.path() / "config";
  fs::create_directories(config / "autostart");
  // It starts only programs that exist.
  const fs::path program = folder.path() / "a b & c (d)" / "lumastra";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/sh\n";
  // Owner permissions include execute, so the generator sees a runnable program at the Exec path.
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream(config / "autostart" / "Lumastra.desktop", std::ios::binary)
      << lumastra::platform::login_entry_text(program);
  const ScopedEnv config_home("XDG_CONFIG_HOME", config.string());
  // Pointing XDG_CONFIG_DIRS at a folder that does not exist keeps system-wide autostart entries
  // out of the generated units.
  const ScopedEnv config_dirs("XDG_CONFIG_DIRS", (folder.path() / "none").string());
  const fs::path out = folder.path() / "units";
  fs::create_directories(out);
  const CommandResult generated =
      run_command({"/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator", out.string(), out.string(), out.string()});
  ASSERT_EQ(generated.exit_code, 0);
  // The unit name comes from the entry file name Lumastra.desktop.
  const std::string unit = read_text(out / "app-Lumastra@autostart.service");
  const std::string folder_text = program.parent_path().string();
  // In systemd unit syntax the colon prefix turns off variable expansion and the dash lets a
  // missing working directory be ignored; the test checks that the quoted path, the --startup
  // argument and the program's folder come through.
  EXPECT_NE(unit.find("\nExecStart=:\"" + folder_text + "/lumastra\" --startup\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nWorkingDirectory=-" + folder_text + "\n"), std::string::npos) << unit;
}

// An absolute XDG_CONFIG_HOME is used as it is, while an unset, empty or relative one falls back
// to HOME/.config. Only the first XDG_CONFIG_DIRS entry is used, and a relative first entry gives
// /etc/xdg rather than the next entry. With no usable config home and no usable HOME, both
// functions throw.
TEST(StartupFolders, FollowTheBaseDirectoryVariables) {
  struct Case {
    std::optional<std::string> config_home;
    std::optional<std::string> home;
    std::optional<std::string> config_dirs;
    std::vector<std::string> folders;  // empty: cannot be worked out
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/etc/custom:/etc/xdg", {"/x/config/autostart", "/etc/custom/autostart"}},
      {std::nullopt, "/home/u", std::nullopt, {"/home/u/.config/autostart", "/etc/xdg/autostart"}},
      {"", "/home/u", "", {"/home/u/.config/autostart", "/etc/xdg/autostart"}},
      {"relative/config", "/home/u", "relative:/etc/a", {"/home/u/.config/autostart", "/etc/xdg/autostart"}},
      {"/x/config", std::nullopt, std::nullopt, {"/x/config/autostart", "/etc/xdg/autostart"}},
      {std::nullopt, std::nullopt, std::nullopt, {}},
      {std::nullopt, "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_home.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    const ScopedEnv config_home("XDG_CONFIG_HOME", c.config_home);
    const ScopedEnv home("HOME", c.home);
    const ScopedEnv config_dirs("XDG_CONFIG_DIRS", c.config_dirs);
    if (c.folders.empty()) {
      EXPECT_THROW(lumastra::platform::user_startup_folder(), std::exception);
      EXPECT_THROW(lumastra::platform::startup_folders(), std::exception);
      continue;
    }
    EXPECT_EQ(lumastra::platform::user_startup_folder(), c.folders[0]);
    // Exactly two folders are expected: the user's own first, then the system one.
    EXPECT_EQ(lumastra::platform::startup_folders(), (std::vector<fs::path>{c.folders[0], c.folders[1]}));
  }
}

// The .desktop and .sh endings match case-insensitively and only as the last extension, and a name
// with no extension counts as a program; a trailing dot or any other extension does not count.
TEST(StartupFolders, CountDesktopEntriesScriptsAndProgramsOnly) {
  for (const char* name : {"a.desktop", "A.DESKTOP", "run.sh", "Run.Sh", "lumastra", "a.b.desktop"})
    EXPECT_TRUE(lumastra::platform::is_startup_entry_name(name)) << name;
  for (const char* name : {"a.lnk", "a.bat", "a.exe", "a.desktop.bak", "lumastra.bin", "a."})
    EXPECT_FALSE(lumastra::platform::is_startup_entry_name(name)) << name;
}

// Session manager names match whole and case-insensitively, so gnome-session without -binary and a
// name with a trailing space fail. systemd counts only when its pid is not 1 and it runs as the
// same user.
TEST(LoginLauncher, IsASessionManagerOrTheUsersOwnSystemd) {
  struct Case {
    ParentProcess parent;
    bool launcher;
  };
  const Case cases[] = {
      {{"gnome-session-binary", 900, true}, true},
      {{"GNOME-Session-Binary", 900, true}, true},
      {{"ksmserver", 900, true}, true},
      {{"KSMServer", 900, true}, true},
      {{"plasma_session", 900, true}, true},
      {{"Xfce4-Session", 900, true}, true},
      {{"lxsession", 900, true}, true},
      {{"lxqt-session", 900, true}, true},
      {{"MATE-session", 900, true}, true},
      {{"cinnamon-session-binary", 900, true}, true},
      {{"systemd", 900, true}, true},
      {{"SystemD", 900, true}, true},
      {{"systemd", 1, true}, false},
      {{"systemd", 900, false}, false},
      {{"gnome-session", 900, true}, false},
      {{"bash", 900, true}, false},
      {{"explorer.exe", 900, true}, false},
      {{"xfce4-session ", 900, true}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lumastra::platform::is_login_launcher(c.parent), c.launcher)
        << c.parent.executable_name << " pid " << c.parent.pid << (c.parent.same_user ? "" : " other user");
}

TEST(ProcessInfo, TheParentIsTheProcessThatStartedThisOne) {
  const auto parent = lumastra::platform::parent_process();
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->pid, ::getppid());
  EXPECT_EQ(parent->executable_name, fs::read_symlink("/proc/" + std::to_string(::getppid()) + "/exe").filename());
}

// The measurement comes after reading /proc/uptime, so it must be at least that value and, on a
// normal run, less than five seconds later.
TEST(ProcessInfo, UpTimeAgreesWithTheKernelsReport) {
  double reported = 0;
  std::ifstream("/proc/uptime") >> reported;
  const double measured = lumastra::platform::seconds_since_boot();
  EXPECT_GE(measured, reported);
  EXPECT_LT(measured, reported + 5);
}

// A symbolic or hard link resolves to the same file and counts, while an identical copy does not,
// so the check compares files, not contents; a missing path throws.
TEST(ThisProgram, IsTheExecutableAndEveryLinkToIt) {
  TempFolder folder;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::create_symlink(self, folder.path() / "symbolic");
  fs::create_hard_link(self, folder.path() / "hard");
  fs::copy_file(self, folder.path() / "copy");
  EXPECT_TRUE(lumastra::platform::is_this_program(self));
  EXPECT_TRUE(lumastra::platform::is_this_program(folder.path() / "symbolic"));
  EXPECT_TRUE(lumastra::platform::is_this_program(folder.path() / "hard"));
  EXPECT_FALSE(lumastra::platform::is_this_program(folder.path() / "copy"));
  EXPECT_THROW(lumastra::platform::is_this_program(folder.path() / "missing"), std::exception);
}

// The saved choices go over the loaded record; nothing else of the settings file does.
TEST(SavedSettings, ReplaceOnlyTheTwoChoices) {
  TempFolder folder;
  const fs::path file = folder.path() / "desktop_config.json";
  using lumastra::Config;
  const Config loaded = Config::parse(R"({"server_url": "https://a.test", "auto_copy_link": true, "version": "1"})");
  struct Case {
    std::optional<std::string> saved;  // none: no file
    Config loaded;
    std::string expected;
  };
  // Only auto_startup and auto_copy_link come from the saved file, whatever their JSON type: an
  // existing key keeps its place and a new one is appended. Malformed text, an array, a file with
  // bytes before the brace, a missing file or an array record leave the record unchanged.
  const Case cases[] = {
      {R"({"auto_startup": true, "server_url": "https://b.test", "auto_copy_link": false, "extra": 1})", loaded,
       R"({"server_url":"https://a.test","auto_copy_link":false,"version":"1","auto_startup":true})"},
      {R"({"auto_copy_link": "no"})", loaded, R"({"server_url":"https://a.test","auto_copy_link":"no","version":"1"})"},
      {R"({})", loaded, loaded.dump()},
      {std::nullopt, loaded, loaded.dump()},
      {"{bozuk", loaded, loaded.dump()},
      {"\xEF\xBB\xBF{\"auto_copy_link\": false}", loaded, loaded.dump()},
      {R"([{"auto_copy_link": false}])", loaded, loaded.dump()},
      {R"({"auto_copy_link": false})", Config::parse("[1, 2]"), "[1,2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.value_or("(no file)"));
    // Removing the file first keeps one case's saved file from reaching the next, most of all the
    // no-file case.
    fs::remove(file);
    if (c.saved) std::ofstream(file, std::ios::binary) << *c.saved;
    Config record = c.loaded;
    lumastra::merge_saved_settings(record, file);
    EXPECT_EQ(record.dump(), c.expected);
  }
}

}  // namespace
