// The comdlg32 save and open dialogs, driven by a robot thread that finds the dialog by its
// title, types a name into its file name box and presses its button, as a user would.
#include "platform/windows/file_dialogs.h"

#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <dlgs.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/windows/wide_text.h"
#include "test_window.h"

namespace tavlin::win32 {
namespace {

namespace fs = std::filesystem;

// Waits for the dialog titled `title`, puts `name` in its file name box (when given) and
// presses `button`; false when no such dialog came up.
bool answer_dialog(const std::wstring& title, const std::optional<std::wstring>& name, int button) {
  HWND dialog = nullptr;
  if (!test::eventually(
          [&] { return (dialog = FindWindowW(L"#32770", title.c_str())) != nullptr; })) {
    return false;
  }
  if (name) {
    // The explorer-style dialog's name box is a combo box (cmb13) or, in older layouts, an
    // edit box (edt1).
    HWND box = GetDlgItem(dialog, cmb13);
    if (box == nullptr) box = GetDlgItem(dialog, edt1);
    if (box == nullptr) return false;
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name->c_str()));
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
  return true;
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / to_wide("tavlin diálogos ñ");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  const FileFilter json = FileFilter::parse("JSON (*.json)");
};

TEST_F(FileDialogs, SaveAnswersTheTypedPathWithTheFiltersExtension) {
  const std::string title = "Exportar copia — ñ";
  bool answered = false;
  std::thread robot(
      [&] { answered = answer_dialog(to_wide(title), (dir / L"copia ñ").wstring(), IDOK); });
  const auto chosen = save_file_dialog(nullptr, title, "tavlin-backup.json", json);
  robot.join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->wstring(), (dir / L"copia ñ.json").wstring());
}

TEST_F(FileDialogs, OpenAnswersAnExistingFile) {
  const fs::path file = dir / to_wide("perfil ñ 😀.json");
  std::ofstream(file) << "{}";
  const std::string title = "Importar copia";
  bool answered = false;
  std::thread robot([&] { answered = answer_dialog(to_wide(title), file.wstring(), IDOK); });
  const auto chosen = open_file_dialog(nullptr, title, json);
  robot.join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->wstring(), file.wstring());
}

TEST_F(FileDialogs, CancelAnswersNothing) {
  const std::string title = "Cancelar esto";
  bool answered = false;
  std::thread robot([&] { answered = answer_dialog(to_wide(title), std::nullopt, IDCANCEL); });
  const auto chosen = save_file_dialog(nullptr, title, "x.json", json);
  robot.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(chosen, std::nullopt);
}

TEST(FileDialogFilter, ListsLabelAndPatternsForTheDialog) {
  using namespace std::string_literals;
  EXPECT_EQ(filter_text(FileFilter::parse("JSON (*.json)")), L"JSON (*.json)\0*.json\0"s);
  EXPECT_EQ(filter_text(FileFilter::parse("Sonidos (*.wav *.wave)")),
            L"Sonidos (*.wav *.wave)\0*.wav;*.wave\0"s);
  EXPECT_EQ(filter_text(FileFilter::parse("Todo")), L"Todo\0*.*\0"s);
}

}  // namespace
}  // namespace tavlin::win32
