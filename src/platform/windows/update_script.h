// The Windows hand-over of an update: "apply_update.bat" waits for Tavlin.exe to end,
// copies the unpacked files over the installation with robocopy and starts the new
// Tavlin.exe; "apply_update.vbs" starts that script with no window, through wscript.exe
// (or, when that cannot be started, cmd /c the script itself).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/process_launcher.h"
#include "platform/update_handover.h"

namespace tavlin::win32 {

inline constexpr const char* SCRIPT_NAME = "apply_update.bat";
inline constexpr const char* LAUNCHER_NAME = "apply_update.vbs";
inline constexpr const char* SCRIPT_LOG_NAME = "apply_update.log";

// The update script's text (UTF-8, CR LF line ends) with its four paths filled in: the log,
// the unpacked files, the installation folder and the installed Tavlin.exe.
std::string update_script(const std::filesystem::path& log, const std::filesystem::path& staged,
                          const std::filesystem::path& install, const std::filesystem::path& exe);
// The launcher's text (CR LF line ends) for the script `bat`.
std::string launcher_script(const std::filesystem::path& bat);
// The launcher's bytes: UTF-8 when its text is ASCII; otherwise UTF-16LE after a byte-order
// mark, the only non-ASCII form the Windows Script Host reads (it takes UTF-8 for the ANSI
// code page and would miss a path with accents).
std::string launcher_file_bytes(const std::string& text);

class ScriptUpdateHandover final : public UpdateHandover {
 public:
  // `launcher` starts the detached processes (on Windows, Win32ProcessLauncher).
  explicit ScriptUpdateHandover(std::shared_ptr<ProcessLauncher> launcher);

  bool available() const override;
  // Writes the script and the launcher into `staging` (replacing older ones) and starts
  // "wscript.exe //B //Nologo <launcher>", or "cmd /c <script>" when wscript cannot be
  // started.
  void start(const std::filesystem::path& staging, const std::filesystem::path& extracted,
             const std::filesystem::path& install_dir) override;

 private:
  std::shared_ptr<ProcessLauncher> launcher_;
};

}  // namespace tavlin::win32
