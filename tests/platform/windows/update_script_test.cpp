// The Windows hand-over of an update: the script and its launcher byte for byte, the
// processes it starts, and the script itself run by Wine's cmd over a real installation
// folder (with spaces and accents), copying and starting the new program.
#include "platform/windows/update_script.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_process_launcher.h"

namespace tavlin::win32 {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A folder of its own under the temporary folder, with a space and an accent in its name.
class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(fs::temp_directory_path() / to_wide("tavlin " + name + " ñandú")) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The update script line by line, with its four paths in place. The parentheses inside the
// two echo lines of the if block are escaped (^( ^)): bare, cmd ends the block at the first
// ")" and loses the line (Wine's cmd then runs "posible copia incompleta" as a command).
std::string expected_script(const std::string& log, const std::string& staged,
                            const std::string& install, const std::string& exe) {
  const std::vector<std::string> lines = {
      R"(@echo off)",
      R"(chcp 65001 >nul)",
      R"(echo [%date% %time%] arrancando, esperando a que Tavlin.exe cierre... >"{log}")",
      R"(set /a tries=0)",
      R"(:waitloop)",
      R"(tasklist /FI "IMAGENAME eq Tavlin.exe" 2>nul | find /I "Tavlin.exe" >nul)",
      R"(if errorlevel 1 goto docopy)",
      R"(set /a tries+=1)",
      R"(if %tries% geq 60 goto docopy)",
      R"(timeout /t 1 /nobreak >nul)",
      R"(goto waitloop)",
      R"(:docopy)",
      R"(echo [%date% %time%] copiando archivos nuevos... >>"{log}")",
      R"(robocopy "{staged}" "{install}" /E /R:4 /W:1 /NFL /NDL /NJH /NJS >>"{log}" 2>&1)",
      R"(if %errorlevel% geq 8 ()",
      R"(  echo [%date% %time%] ADVERTENCIA: robocopy devolvio codigo %errorlevel% ^(posible copia incompleta^) >>"{log}")",
      R"() else ()",
      R"(  echo [%date% %time%] copia OK ^(codigo %errorlevel%^) >>"{log}")",
      R"())",
      R"(echo [%date% %time%] relanzando Tavlin... >>"{log}")",
      R"(start "" "{exe}")",
      R"(exit)",
  };
  std::string out;
  for (std::string line : lines) {
    for (const auto& [key, value] : {std::pair{std::string("{log}"), log},
                                     {"{staged}", staged},
                                     {"{install}", install},
                                     {"{exe}", exe}}) {
      for (auto at = line.find(key); at != std::string::npos; at = line.find(key)) {
        line.replace(at, key.size(), value);
      }
    }
    out += line + "\r\n";
  }
  return out;
}

class RecordingLauncher final : public ProcessLauncher {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> args;
    bool operator==(const Call&) const = default;
  };
  bool available() const override { return true; }
  void launch_detached(const std::string& program, const std::vector<std::string>& args) override {
    calls.push_back({program, args});
    if (failing.count(program) != 0) throw std::runtime_error("no se encontró " + program);
  }
  std::vector<Call> calls;
  std::set<std::string> failing;
};

TEST(UpdateScript, ScriptAndLauncherAreWrittenByteForByteAndStartedHidden) {
  // Once in a folder of plain ASCII, once in one with spaces and accents.
  const Folder accented("handover");
  const fs::path plain = fs::temp_directory_path() / L"tavlin-handover-plain";
  fs::create_directories(plain);
  for (const fs::path& staging : {plain, accented.path()}) {
    SCOPED_TRACE(path_text(staging));
    const fs::path install = staging / L"Program Files" / L"Tavlin";
    const auto launcher = std::make_shared<RecordingLauncher>();
    ScriptUpdateHandover handover(launcher);
    ASSERT_TRUE(handover.available());
    handover.start(staging, staging / L"staged", install);

    const fs::path bat = staging / L"apply_update.bat";
    const fs::path vbs = staging / L"apply_update.vbs";
    EXPECT_EQ(read_all(bat), expected_script(path_text(staging / L"apply_update.log"),
                                             path_text(staging / L"staged"), path_text(install),
                                             path_text(install / L"Tavlin.exe")));
    const std::string launcher_text =
        "Set s = CreateObject(\"WScript.Shell\")\r\ns.Run \"cmd /c \"\"" + path_text(bat) +
        "\"\"\", 0, False\r\n";
    const std::string bytes = read_all(vbs);
    if (staging == plain) {
      EXPECT_EQ(bytes, launcher_text);
    } else {
      // The Windows Script Host reads a non-ASCII script as UTF-16 after its mark.
      ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
      const std::string units = bytes.substr(2);
      ASSERT_EQ(units.size() % 2, 0u);
      const std::wstring text(reinterpret_cast<const wchar_t*>(units.data()), units.size() / 2);
      EXPECT_EQ(from_wide(text), launcher_text);
    }
    EXPECT_EQ(launcher->calls, (std::vector<RecordingLauncher::Call>{
                                   {"wscript.exe", {"//B", "//Nologo", path_text(vbs)}}}));
  }
  fs::remove_all(plain);
}

TEST(UpdateScript, TheCommandInterpreterRunsTheScriptWhenWscriptCannotStart) {
  const Folder staging("fallback");
  const auto launcher = std::make_shared<RecordingLauncher>();
  ScriptUpdateHandover handover(launcher);
  const std::string vbs = path_text(staging.path() / L"apply_update.vbs");
  const std::string bat = path_text(staging.path() / L"apply_update.bat");
  launcher->failing = {"wscript.exe"};
  handover.start(staging.path(), staging.path() / L"staged", staging.path() / L"install");
  EXPECT_EQ(launcher->calls, (std::vector<RecordingLauncher::Call>{
                                 {"wscript.exe", {"//B", "//Nologo", vbs}}, {"cmd", {"/c", bat}}}));
  launcher->failing = {"wscript.exe", "cmd"};
  EXPECT_THROW(
      handover.start(staging.path(), staging.path() / L"staged", staging.path() / L"install"),
      std::runtime_error);
  EXPECT_FALSE(ScriptUpdateHandover(nullptr).available());
}

TEST(UpdateScript, LauncherBytesAreAsciiOrUtf16WithItsMark) {
  const std::string ascii = "s.Run \"cmd /c \"\"C:\\a b\\x.bat\"\"\", 0, False\r\n";
  EXPECT_EQ(launcher_file_bytes(ascii), ascii);
  // "é" U+00E9 and "😀" U+1F600, a pair of surrogates.
  EXPECT_EQ(launcher_file_bytes("é\xF0\x9F\x98\x80\r\n"),
            std::string("\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE\x0D\x00\x0A\x00", 12));
}

// The helper program's path as Windows names it (the build tree is on Wine's Z: drive).
fs::path windows_path(std::string p) {
  if (!p.empty() && p.front() == '/') p = "Z:" + p;
  return fs::path(to_wide(p));
}

bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    Sleep(20);
  }
  return true;
}

// Wine answers for ntdll's wine_get_version; Windows has no such export.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The whole hand-over as the program starts it: wscript runs the launcher, which runs the
// script hidden through cmd; no Tavlin.exe is running, so it copies at once and starts the
// program in the installation folder. On Windows robocopy copies the new and changed files
// and the empty folders, removing nothing; Wine's robocopy is a stub that copies nothing
// and answers 16, so there the script takes its warning branch and starts the program all
// the same. The folders have spaces but no accents: Wine's cmd reads the script's UTF-8
// lines in the ANSI code page whatever chcp says, so accented paths are Windows's to prove.
TEST(UpdateScript, TheScriptCopiesTheUpdateOverTheInstallationAndStartsIt) {
  const fs::path root = fs::temp_directory_path() / L"tavlin apply with spaces";
  fs::remove_all(root);
  const fs::path staging = root / L"update";
  const fs::path staged = staging / L"staged";
  const fs::path install = root / L"Program Files" / L"Tavlin";
  fs::create_directories(install);
  fs::copy_file(windows_path(TAVLIN_STARTED_MARKER), install / L"Tavlin.exe");
  write_all(install / L"web" / L"index.html", "<html>1.8</html>");
  write_all(install / L"only the old one.txt", "stays");
  fs::create_directories(staged / L"empty");
  fs::copy_file(windows_path(TAVLIN_STARTED_MARKER), staged / L"Tavlin.exe");
  write_all(staged / L"web" / L"index.html", "<html>1.9</html>");

  ScriptUpdateHandover handover(std::make_shared<Win32ProcessLauncher>());
  handover.start(staging, staged, install);

  const fs::path started = install / L"started.txt";
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] { return fs::exists(started); }))
      << "the program was not started; the script's log:\n"
      << read_all(staging / L"apply_update.log");
  EXPECT_EQ(read_all(started), "relanzado");
  const std::string log = read_all(staging / L"apply_update.log");
  std::size_t at = 0;
  const std::string copied =
      under_wine() ? "ADVERTENCIA: robocopy devolvio codigo 16 (posible copia incompleta)"
                   : "copia OK (codigo ";
  for (const std::string& line :
       {std::string("arrancando, esperando a que Tavlin.exe cierre..."),
        std::string("copiando archivos nuevos..."), copied, std::string("relanzando Tavlin...")}) {
    at = log.find(line, at);
    EXPECT_NE(at, std::string::npos) << "no \"" << line << "\" in order in:\n" << log;
    if (at == std::string::npos) break;
  }
  EXPECT_EQ(log.rfind("[", 0), 0u) << "each line starts with the date and time:\n" << log;
  EXPECT_EQ(read_all(install / L"only the old one.txt"), "stays");
  if (!under_wine()) {
    EXPECT_EQ(read_all(install / L"web" / L"index.html"), "<html>1.9</html>");
    EXPECT_TRUE(fs::is_directory(install / L"empty"));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tavlin::win32
