// The login start-up files and the start-mode facts of Windows, against the real system (under
// wine on the build machine).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/login_start.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "platform/utf8_path.hpp"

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

TEST(LoginEntry, IsThreeCrLfLinesWithTheProgramsFolderAndPathInUtf8) {
  EXPECT_EQ(login_entry_text(path_from_utf8("C:\\Kullanıcılar\\Gökçe\\Masaüstü\\Lumastra 📸\\lumastra.exe")),
            "@echo off\r\n"
            "cd /d \"C:\\Kullanıcılar\\Gökçe\\Masaüstü\\Lumastra 📸\"\r\n"
            "\"C:\\Kullanıcılar\\Gökçe\\Masaüstü\\Lumastra 📸\\lumastra.exe\"\r\n");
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

TEST(ParentProcess, LoginLaunchersAreTheShellAndTheLogonProgramsInAnyCase) {
  for (const char* name : {"explorer.exe", "Explorer.EXE", "winlogon.exe", "USERINIT.exe"})
    EXPECT_TRUE(is_login_launcher({name, 4, true})) << name;
  for (const char* name : {"cmd.exe", "explorer", "explorer.exe.bak", "start.exe", ""})
    EXPECT_FALSE(is_login_launcher({name, 4, true})) << name;
}
