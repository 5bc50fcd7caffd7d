/*
 * Starts a program hidden and detached from our console, without waiting for it to end; a failed
 * start throws with the system's reason.
 */
#include "platform/windows/win32_process_launcher.h"

#include <windows.h>

#include <stdexcept>

#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace tavlin::win32 {

void Win32ProcessLauncher::launch_detached(const std::string& program,
                                           const std::vector<std::string>& args) {
  if (program.empty()) throw std::runtime_error("no se indicó qué programa iniciar");
  // Not const: CreateProcessW may write into the buffer it is given for the command line.
  std::wstring line = command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The system ignores wShowWindow unless this flag is set.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  // No application name: the first word of the line is looked up on the search path.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    throw std::runtime_error("no se pudo iniciar " + program + ": " + error_text(GetLastError()));
  }
  // A successful start leaves us two open handles to release; closing them does not end the new
  // process.
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
}

}  // namespace tavlin::win32
