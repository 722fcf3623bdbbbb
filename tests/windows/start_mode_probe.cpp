// Answers "yes" or "no": whether start-mode detection takes this start for one at login. The
// smoke test starts it in the ways a login or a user would.
//   start_mode_probe [--startup]        answers for its own start
//   start_mode_probe --run COMMAND...   starts COMMAND as its child, waits for it and ends with
//                                       its status: copied as explorer.exe, it plays the shell
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "settings/start_mode.hpp"

namespace {

int run(std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::cerr << "cannot start the command: " << ::GetLastError() << std::endl;
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--run") {
    // The rest of this process's own command line, as typed.
    const std::wstring line = ::GetCommandLineW();
    return run(line.substr(line.find(L"--run") + 6));
  }
  const lumastra::StartMode mode(std::vector<std::string>(argv, argv + argc));
  std::cout << (mode.is_windows_startup() ? "yes" : "no") << std::endl;
}
