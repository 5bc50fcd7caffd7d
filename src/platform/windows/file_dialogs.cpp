/*
 * Shows the system's save and open dialogs and returns the chosen path. Both go through run(),
 * which differs between them only in the flags and the final call, and which blocks until the user
 * has finished. Cancelling and failing both return nothing, but only a failure is logged.
 */
#include "platform/windows/file_dialogs.h"

// After windows.h, which it needs.
#include <commdlg.h>

#include <vector>

#include "base/logging.h"
#include "platform/windows/wide_text.h"

namespace tavlin::win32 {
namespace {

// Long paths fit: the dialogs write the whole chosen path into this buffer.
constexpr std::size_t PATH_UNITS = 32768;

// "json" for "*.json"; empty when the first pattern names no single extension.
std::wstring default_extension(const FileFilter& filter) {
  // "*.json" gives "json" and "*.tar.gz" gives "tar.gz", while "*.*" leaves "*", which is a
  // wildcard and gives nothing.
  if (filter.patterns.empty()) return L"";
  const std::string& first = filter.patterns.front();
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return L"";
  const std::string ext = first.substr(2);
  if (ext.find_first_of("*?") != std::string::npos) return L"";
  return to_wide(ext);
}

std::optional<std::filesystem::path> run(bool save, HWND owner, const std::string& title,
                                         const std::string& default_name,
                                         const FileFilter& filter) {
  std::vector<wchar_t> path(PATH_UNITS, L'\0');
  const std::wstring name = to_wide(default_name);
  // A name that would not leave room for the terminating zero is not proposed at all.
  if (name.size() < PATH_UNITS) std::copy(name.begin(), name.end(), path.begin());
  const std::wstring filters = filter_text(filter);
  const std::wstring wide_title = to_wide(title);
  const std::wstring extension = default_extension(filter);

  // The structure only points at the strings above, so they must stay alive and unchanged until
  // the dialog returns.
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters.c_str();
  // The index counts from 1; there is a single filter.
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.lpstrTitle = wide_title.c_str();
  // With "json" here, a typed "notas" comes back as "notas.json"; null leaves the name as typed.
  ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // The process's working folder stays where it was, whatever folder the user visits.
  ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
              (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) {
    // Zero means the user cancelled.
    const DWORD error = CommDlgExtendedError();
    if (error != 0) logging::get("window")->warn("El diálogo de archivos falló (código {})", error);
    return std::nullopt;
  }
  // Built from the pointer so that it ends at the first zero; the whole buffer would give a path
  // of 32768 units.
  return std::filesystem::path(std::wstring(path.data()));
}

}  // namespace

// The dialog expects pairs of label and patterns, each ended by a zero, and one more zero after
// the last. "JSON (*.json)" becomes that label, a zero, "*.json" and a zero. The zeros are part of
// the string, so pass it on by c_str() and do not rebuild it from that pointer, which would stop
// after the label.
std::wstring filter_text(const FileFilter& filter) {
  std::wstring patterns;
  for (const std::string& p : filter.patterns) {
    if (!patterns.empty()) patterns += L';';
    patterns += to_wide(p);
  }
  if (patterns.empty()) patterns = L"*.*";
  std::wstring text = to_wide(filter.label.empty() ? "*.*" : filter.label);
  text += L'\0';
  text += patterns;
  text += L'\0';
  return text;  // the string's own terminator closes the list
}

std::optional<std::filesystem::path> save_file_dialog(HWND owner, const std::string& title,
                                                      const std::string& default_name,
                                                      const FileFilter& filter) {
  return run(true, owner, title, default_name, filter);
}

std::optional<std::filesystem::path> open_file_dialog(HWND owner, const std::string& title,
                                                      const FileFilter& filter) {
  // The empty name leaves the dialog's name box blank.
  return run(false, owner, title, "", filter);
}

}  // namespace tavlin::win32
