#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "base/windows/wide_text.hpp"
#include "platform/autostart/login_start.hpp"
#include "platform/autostart/windows/batch_text.hpp"
#include "text/ascii_case.hpp"

namespace lumastra::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view kStartupBelowProfile = L"Microsoft\\Windows\\Start Menu\\Programs\\Startup";

// `variable`, a backslash and the Startup folder's place below it. An empty value counts as
// unset: it would put the folder at the root of the current drive.
fs::path startup_folder_below(const wchar_t* variable) {
  const wchar_t* value = ::_wgetenv(variable);
  if (value == nullptr || value[0] == L'\0')
    throw std::runtime_error("the environment variable " + utf8(variable) + " is not set");
  return fs::path(std::wstring(value) + L"\\" + std::wstring(kStartupBelowProfile));
}

// Volume and file index name one file whatever path leads to it. A shortcut is opened as the
// file it is, not as its target.
BY_HANDLE_FILE_INFORMATION identity_of(const fs::path& file) {
  const HANDLE handle = ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), utf8_of(file));
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (!got) throw std::system_error(static_cast<int>(error), std::system_category(), utf8_of(file));
  return info;
}

}  // namespace

fs::path user_startup_folder() { return startup_folder_below(L"APPDATA"); }

void make_startup_folder(const fs::path& folder) { fs::create_directories(folder); }

std::vector<fs::path> startup_folders() {
  return {user_startup_folder(), startup_folder_below(L"PROGRAMDATA")};
}

bool is_startup_entry_name(const std::string& name) {
  const std::string lower = lower_ascii(name);
  return lower.ends_with(".lnk") || lower.ends_with(".bat") || lower.ends_with(".exe");
}

std::vector<std::string> login_start_file_names() { return {"Lumastra.lnk", "Lumastra.bat"}; }

// Three lines ended by CR LF: no echo, the program's folder as the working folder (it reads
// its configuration and images from there), the program itself. cmd.exe reads batch files in
// the OEM code page (857 on Turkish Windows), not in UTF-8. Inside a batch file cmd.exe waits
// even for a GUI program, and its console window with it, all session: "start" lets it end at
// once. The program then outlives its parent, so the parent cannot tell it a login start:
// "--startup" does.
std::string login_entry_text(const fs::path& executable) {
  const fs::path program = fs::absolute(executable);
  const UINT code_page = ::GetOEMCP();
  return "@echo off\r\n"
         "cd /d \"" + batch_path_text(program.parent_path(), code_page) + "\"\r\n"
         "start \"\" \"" + batch_path_text(program, code_page) + "\" --startup\r\n";
}

bool is_this_program(const fs::path& file) {
  const BY_HANDLE_FILE_INFORMATION entry = identity_of(file);
  const BY_HANDLE_FILE_INFORMATION program = identity_of(executable_path());
  return entry.dwVolumeSerialNumber == program.dwVolumeSerialNumber &&
         entry.nFileIndexHigh == program.nFileIndexHigh && entry.nFileIndexLow == program.nFileIndexLow;
}

const LoginStartWords& login_start_words() {
  static const LoginStartWords words{"Windows başlangıcında", "Windows başlangıç klasörüne"};
  return words;
}

}  // namespace lumastra::platform
