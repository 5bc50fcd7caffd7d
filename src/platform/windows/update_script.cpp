/*
 * Hands an update over to a batch file that works while the program is closed. start writes that
 * script and a small VBScript launcher into the staging folder, then runs the launcher, which
 * starts the batch without a visible window. The script waits for the program to close, copies the
 * extracted files over the installation and starts the program again, logging each stage.
 */
#include "platform/windows/update_script.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "base/paths.h"
#include "base/utf8.h"

namespace tavlin::win32 {
namespace fs = std::filesystem;

namespace {

void write_file_whole(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // close flushes the stream's buffer, so the test after it also catches a write that fails only
  // then.
  out.close();
  if (!out) throw std::runtime_error("no se pudo escribir " + path_text(file));
}

}  // namespace

std::string update_script(const fs::path& log, const fs::path& staged, const fs::path& install,
                          const fs::path& exe) {
  const std::string l = path_text(log);
  // find sets errorlevel 1 once no Tavlin.exe is listed; after 60 tries the copy goes ahead
  // regardless. Robocopy codes below 8 report no failed copy. cmd expands %errorlevel% in the
  // whole block before running it, so the log shows robocopy's code.
  const std::string lines[] = {
      "@echo off",
      "chcp 65001 >nul",
      "echo [%date% %time%] arrancando, esperando a que Tavlin.exe cierre... >\"" + l + "\"",
      "set /a tries=0",
      ":waitloop",
      "tasklist /FI \"IMAGENAME eq Tavlin.exe\" 2>nul | find /I \"Tavlin.exe\" >nul",
      "if errorlevel 1 goto docopy",
      "set /a tries+=1",
      "if %tries% geq 60 goto docopy",
      "timeout /t 1 /nobreak >nul",
      "goto waitloop",
      ":docopy",
      "echo [%date% %time%] copiando archivos nuevos... >>\"" + l + "\"",
      "robocopy \"" + path_text(staged) + "\" \"" + path_text(install) +
          "\" /E /R:4 /W:1 /NFL /NDL /NJH /NJS >>\"" + l + "\" 2>&1",
      "if %errorlevel% geq 8 (",
      // Inside a parenthesised block an unescaped ")" ends the block, so the parentheses of
      // these two lines are written as ^( and ^): cmd prints them as they read, where bare
      // ones would cut the line short and leave its rest as a command.
      "  echo [%date% %time%] ADVERTENCIA: robocopy devolvio codigo %errorlevel% ^(posible "
      "copia incompleta^) >>\"" +
          l + "\"",
      ") else (",
      "  echo [%date% %time%] copia OK ^(codigo %errorlevel%^) >>\"" + l + "\"",
      ")",
      "echo [%date% %time%] relanzando Tavlin... >>\"" + l + "\"",
      "start \"\" \"" + path_text(exe) + "\"",
      "exit",
  };
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string launcher_script(const fs::path& bat) {
  // VBScript writes a quote inside a string as two, so cmd receives the path in quotes. The 0
  // hides the window and False returns without waiting.
  return "Set s = CreateObject(\"WScript.Shell\")\r\n"
         "s.Run \"cmd /c \"\"" +
         path_text(bat) + "\"\"\", 0, False\r\n";
}

std::string launcher_file_bytes(const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  // wscript reads a file without a byte order mark in the ANSI code page, so non-ASCII text is
  // written as UTF-16LE after FF FE.
  std::string out = "\xFF\xFE";
  const auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (char32_t cp : utf8::decode(text)) {
    const auto v = static_cast<std::uint32_t>(cp);
    if (v >= 0x10000) {
      // U+1F600 leaves 0xF600 here, giving the units D83D and DE00, stored as 3D D8 00 DE.
      unit(0xD800 + ((v - 0x10000) >> 10));
      unit(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      unit(v);
    }
  }
  return out;
}

ScriptUpdateHandover::ScriptUpdateHandover(std::shared_ptr<ProcessLauncher> launcher)
    : launcher_(std::move(launcher)) {}

bool ScriptUpdateHandover::available() const {
  return launcher_ && launcher_->available();
}

void ScriptUpdateHandover::start(const fs::path& staging, const fs::path& extracted,
                                 const fs::path& install_dir) {
  if (!launcher_) throw std::runtime_error("no hay con qué iniciar el actualizador");
  const fs::path bat = staging / SCRIPT_NAME;
  const fs::path vbs = staging / LAUNCHER_NAME;
  write_file_whole(bat, update_script(staging / SCRIPT_LOG_NAME, extracted, install_dir,
                                      install_dir / "Tavlin.exe"));
  write_file_whole(vbs, launcher_file_bytes(launcher_script(bat)));
  try {
    // The batch does not depend on the launcher, so cmd runs it directly if this call throws.
    launcher_->launch_detached("wscript.exe", {"//B", "//Nologo", path_text(vbs)});
  } catch (const std::exception&) {
    launcher_->launch_detached("cmd", {"/c", path_text(bat)});
  }
}

}  // namespace tavlin::win32
