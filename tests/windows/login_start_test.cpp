// The login start-up files and the start-mode facts of Windows, against the real system (under
// wine on the build machine).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "platform/autostart/login_start.hpp"
#include "platform/autostart/process_info.hpp"
#include "platform/autostart/windows/batch_text.hpp"
#include "platform/autostart/windows/login_launcher.hpp"

namespace fs = std::filesystem;
using namespace lumastra::platform;

namespace {

// Sets (or, given nothing, unsets) an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    if (const wchar_t* old = ::_wgetenv(name)) old_ = old;
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::wstring>& value) { ::_wputenv_s(name_, value ? value->c_str() : L""); }
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// A path as cmd.exe reads it from a batch file.
fs::path from_oem(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(::GetOEMCP(), 0, text.data(), static_cast<int>(text.size()),
                                                              wide.data(), static_cast<int>(wide.size()))));
  return fs::path(wide);
}

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / path_from_utf8("lumastra başlangıç " + std::to_string(::GetCurrentProcessId()) +
                                                      "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

}  // namespace

// cmd.exe reads a batch file in the OEM code page: Turkish letters in code page 857, and a
// path that it cannot spell by its short name.
TEST(LoginEntry, SpellsPathsInTheOemCodePageOrByTheirShortForm) {
  EXPECT_EQ(batch_path_text(path_from_utf8("C:\\Kullanıcılar\\Şükrü Öz\\Lumastra"), 857),
            "C:\\Kullan\x8d" "c\x8dlar\\\x9e\x81kr\x81 \x99z\\Lumastra");
  EXPECT_EQ(batch_path_text(path_from_utf8("C:\\Users\\gokce\\Lumastra"), 437), "C:\\Users\\gokce\\Lumastra");
  // Best fit would write "S" for "Ş" in code page 437, another folder.
  EXPECT_THROW(batch_path_text(path_from_utf8("C:\\yok\\Şükrü 📸"), 437), std::runtime_error);
}

TEST_F(Scratch, LoginEntryIsThreeCrLfLinesInTheOemCodePage) {
  const fs::path folder = dir_ / path_from_utf8("Şükrü Öz 📸");
  fs::create_directories(folder);
  const fs::path program = folder / "lumastra.exe";
  fs::copy_file(executable_path(), program);
  const std::string folder_text = batch_path_text(folder, ::GetOEMCP());
  const std::string program_text = batch_path_text(program, ::GetOEMCP());
  // The emoji has no place in any OEM code page: the short forms, which name the same files.
  EXPECT_EQ(folder_text.find("\xf0"), std::string::npos);
  EXPECT_TRUE(fs::equivalent(from_oem(folder_text), folder)) << folder_text;
  EXPECT_TRUE(fs::equivalent(from_oem(program_text), program)) << program_text;
  EXPECT_EQ(login_entry_text(program), "@echo off\r\ncd /d \"" + folder_text + "\"\r\nstart \"\" \"" + program_text + "\" --startup\r\n");
  EXPECT_EQ(login_start_file_names(), (std::vector<std::string>{"Lumastra.lnk", "Lumastra.bat"}));
}

TEST(StartupFolders, LieBelowTheUsersAndTheMachinesProfileFolders) {
  const ScopedVariable appdata(L"APPDATA", L"C:\\users\\g\u00f6k\u00e7e\\AppData\\Roaming");
  const ScopedVariable programdata(L"PROGRAMDATA", L"C:\\ProgramData");
  EXPECT_EQ(utf8_of(user_startup_folder()),
            "C:\\users\\gökçe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
  const std::vector<fs::path> folders = startup_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], user_startup_folder());
  EXPECT_EQ(folders[1].wstring(), L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
}

TEST(StartupFolders, CannotBeWorkedOutWithoutTheirVariables) {
  {
    const ScopedVariable appdata(L"APPDATA", std::nullopt);
    EXPECT_THROW(user_startup_folder(), std::runtime_error);
    EXPECT_THROW(startup_folders(), std::runtime_error);
  }
  const ScopedVariable programdata(L"PROGRAMDATA", std::nullopt);
  EXPECT_NO_THROW(user_startup_folder());
  EXPECT_THROW(startup_folders(), std::runtime_error);
}

TEST(StartupFolders, EntriesThatStartAProgramGoByTheirSuffixInAnyCase) {
  for (const char* name : {"Lumastra.lnk", "X.BAT", "prog.Exe", "İğde.exe"}) EXPECT_TRUE(is_startup_entry_name(name)) << name;
  for (const char* name : {"desktop.ini", "Lumastra.lnk.txt", "exe", "a.cmd"}) EXPECT_FALSE(is_startup_entry_name(name)) << name;
}

// The same file is the same volume and file index, whatever the path; a copy or a shortcut
// is another file.
TEST_F(Scratch, ThisProgramIsKnownByItsFileNotByItsName) {
  const fs::path program = executable_path();
  EXPECT_TRUE(is_this_program(program));
  EXPECT_TRUE(is_this_program(program.parent_path() / ".." / program.parent_path().filename() / program.filename()));
  const fs::path copy = dir_ / executable_path().filename();
  fs::copy_file(executable_path(), copy);
  EXPECT_FALSE(is_this_program(copy));
  EXPECT_THROW(is_this_program(dir_ / "yok.lnk"), std::system_error);
}

// Explorer is the parent of a login start and of a double-click alike: only a start within a
// minute of Explorer's own counts as one at login.
TEST(ParentProcess, LoginLaunchersAreTheLogonProgramsAndTheShellJustStarted) {
  struct Case {
    const char* name;
    std::optional<double> seconds_after_its_start;
    bool at_login;
  };
  const Case cases[] = {
      {"winlogon.exe", std::nullopt, true},
      {"USERINIT.exe", 3600.0, true},
      {"explorer.exe", 2.5, true},
      {"Explorer.EXE", 0.0, true},
      {"explorer.exe", 60.0, true},
      {"explorer.exe", 60.5, false},
      {"explorer.exe", 3600.0, false},
      {"explorer.exe", -5.0, false},  // the id names a younger process: the parent has ended
      {"explorer.exe", std::nullopt, false},
      {"cmd.exe", 1.0, false},
      {"explorer", 1.0, false},
      {"explorer.exe.bak", 1.0, false},
      {"start.exe", 1.0, false},
      {"", 1.0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_login_launcher_start(c.name, c.seconds_after_its_start), c.at_login)
        << c.name << " " << c.seconds_after_its_start.value_or(-1);
}
