// The Windows platform functions against the real system (under wine on the build machine).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_copy.hpp"
#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "base/windows/command_line.hpp"
#include "base/windows/wide_text.hpp"
#include "platform/clipboard/windows/win32_clipboard.hpp"
#include "platform/desktop/hidden_folder.hpp"

namespace fs = std::filesystem;
using namespace lumastra::platform;

namespace {

// Turkish letters and an emoji outside the Basic Multilingual Plane.
const std::string kName = "Çiçek şeğer 📸";

// Each test gets its own directory under the system temp folder, and every path a test builds sits
// inside it, so each path carries the non-ASCII characters of kName.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests from sharing or
    // deleting each other's directory.
    dir_ = fs::temp_directory_path() / path_from_utf8("lumastra " + kName + " " +
        std::to_string(::GetCurrentProcessId()) + "-" +
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Errors are ignored so cleanup still runs after a failed test; permissions and attributes are
  // reset first so the read-only file left by the copy test does not block removal.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::all, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// FILETIME counts 100 ns ticks, so one day is 24 * 3600 * 10,000,000 = 864,000,000,000 ticks;
// days_ago 3 subtracts 2,592,000,000,000 from the current time.
FILETIME file_time(int days_ago) {
  ULARGE_INTEGER now{};
  FILETIME current;
  ::GetSystemTimeAsFileTime(&current);
  now.LowPart = current.dwLowDateTime;
  now.HighPart = current.dwHighDateTime;
  now.QuadPart -= static_cast<ULONGLONG>(days_ago) * 24 * 3600 * 10'000'000ULL;
  return {now.LowPart, now.HighPart};
}

// Exact comparison of both halves with no tolerance, so a copy must keep the times to the tick.
bool same(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

TEST(WideText, RoundTripsTurkishLettersAndEmoji) {
  const std::wstring text = wide(kName);
  // U+1F4F8 lies outside the Basic Multilingual Plane, so the expected UTF-16 text ends in a
  // surrogate pair rather than a single unit.
  EXPECT_EQ(text, L"\u00c7i\u00e7ek \u015fe\u011fer \U0001F4F8");
  EXPECT_EQ(utf8(text), kName);
  EXPECT_EQ(utf8(wide("")), "");
}

// Each argument must come back whole from the parser every Windows program starts with.
TEST(CommandLine, ArgumentsSurviveTheStartUpParser) {
  // The words cover spaces, a trailing backslash, embedded quotes, backslashes before a quote, an
  // empty argument and shell metacharacters, each of which needs quoting or escaping to survive.
  const std::vector<std::wstring> words = {
      L"attrib", L"+h", L"C:\\Program Files\\Lumastra\\uploads", L"trailing\\", L"in \"quotes\"",
      L"back\\\\\"slash", L"", L"\u015fe\u011fer \U0001F4F8 & | > %PATH%"};
  int count = 0;
  wchar_t** parsed = ::CommandLineToArgvW(command_line(words).c_str(), &count);
  ASSERT_NE(parsed, nullptr);
  // A count mismatch would mean an argument was split or dropped, for example the empty one.
  ASSERT_EQ(count, static_cast<int>(words.size()));
  for (int i = 0; i < count; ++i) EXPECT_EQ(parsed[i], words[static_cast<std::size_t>(i)]);
  ::LocalFree(parsed);
}

TEST(Process, ExecutablePathIsThisTestProgram) {
  const fs::path path = executable_path();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "windows_platform_test.exe");
}

// The file dialogs and the host give UTF-8 text; the file they name must be the one opened.
TEST_F(Scratch, Utf8TextNamesTheSameFileBothWays) {
  const fs::path path = dir_ / path_from_utf8(kName + ".png");
  EXPECT_EQ(path.filename().wstring(), L"\u00c7i\u00e7ek \u015fe\u011fer \U0001F4F8.png");
  EXPECT_EQ(utf8_of(path.filename()), kName + ".png");
  EXPECT_EQ(path_from_utf8(utf8_of(path)), path);

  std::ofstream(path, std::ios::binary) << "picture bytes";
  // The name is joined as raw wide text, bypassing fs::path, to show that Win32 reaches the same
  // file.
  const HANDLE file = ::CreateFileW((dir_.wstring() + L"\\" + wide(kName + ".png")).c_str(),
                                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(utf8_of(entry.path().filename()));
  // Exactly one entry must come back, spelled exactly as the UTF-8 name that created it.
  EXPECT_EQ(found, std::vector<std::string>{kName + ".png"});
}

TEST_F(Scratch, HideFolderSetsTheHiddenAttributeOnAFolderWithAnAwkwardName) {
  const fs::path folder = dir_ / path_from_utf8("uploads " + kName);
  fs::create_directory(folder);
  hide_folder(folder);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Scratch, CopyKeepsContentTimesAndTheReadOnlyAttribute) {
  const fs::path source = dir_ / path_from_utf8(kName + ".png");
  std::ofstream(source, std::ios::binary) << "picture bytes";
  // Access and write times differ, so a copy that swaps them fails.
  const FILETIME accessed = file_time(3);
  const FILETIME modified = file_time(5);
  {
    const HANDLE file = ::CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Passing null for the creation time leaves it unchanged.
    ASSERT_TRUE(::SetFileTime(file, nullptr, &accessed, &modified));
    ::CloseHandle(file);
  }
  ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const fs::path copy = dir_ / path_from_utf8("kopya " + kName + ".png");
  // A file already at the destination checks that copying replaces it.
  std::ofstream(copy) << "an older file of the same name";

  copy_with_times(source, copy);

  // Times first: reading the copy may move its access time.
  WIN32_FILE_ATTRIBUTE_DATA info{};
  ASSERT_TRUE(::GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &info));
  EXPECT_TRUE(same(info.ftLastWriteTime, modified));
  EXPECT_TRUE(same(info.ftLastAccessTime, accessed));
  EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  // 13 is the length of "picture bytes", so any leftover text from the older file would change the
  // size.
  EXPECT_EQ(size_on_disk(copy), 13u);
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "picture bytes");
}

TEST_F(Scratch, CopyOfAMissingFileThrowsNamingIt) {
  try {
    copy_with_times(dir_ / "yok.png", dir_ / "kopya.png");
    FAIL() << "no failure";
  } catch (const fs::filesystem_error& failure) {
    // path1 must name the source, not the destination.
    EXPECT_EQ(failure.path1().filename(), "yok.png");
  }
}

// Lines copied together ("Tüm Linkleri Kopyala") reach Windows programs ended by CR LF.
TEST(Clipboard, TextLinesEndWithCrLf) {
  Win32Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text("https://a/1.png\nhttps://a/ş 2.png\r\n\n📷"));
  ASSERT_TRUE(::OpenClipboard(nullptr));
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  // A missing clipboard entry becomes empty text, so the check below fails instead of
  // dereferencing null.
  const std::wstring text = data == nullptr ? L"" : static_cast<const wchar_t*>(::GlobalLock(data));
  if (data != nullptr) ::GlobalUnlock(data);
  ::CloseClipboard();
  // Lone LF becomes CR LF, an existing CR LF is not doubled, and the empty line survives as its
  // own CR LF.
  EXPECT_EQ(utf8(text), "https://a/1.png\r\nhttps://a/ş 2.png\r\n\r\n📷");
}
