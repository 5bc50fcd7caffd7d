// The program's side of the window module: finding it and opening it once.
#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "base/logging.h"
#include "base/paths.h"
#include "platform/linux/window_module.h"

namespace tavlin {
namespace {

// The toolkits' libraries find their symbols among themselves before the program's own 85
// or so, which they would otherwise walk for each of their 80,000 relocations: a third of
// the module's linking, 25 to 40 ms of the start. Sound because the program keeps no copy of
// a library's data (it is built position-independent; a test reads its relocations), of
// which the toolkits would read the library's stale original. The sanitizers' runtimes,
// which stand in for the C library from the program, refuse it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TAVLIN_SANITIZED 1  // clang's way of saying it
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(TAVLIN_SANITIZED)
constexpr int OWN_LIBRARIES_FIRST = 0;
#else
constexpr int OWN_LIBRARIES_FIRST = RTLD_DEEPBIND;
#endif

// A library the user preloads (another malloc, a profiler) stands in for the C library's
// functions only where the global order is followed: GTK bound to glibc's malloc beside a
// GLib already bound to the preloaded one would free one's blocks with the other's free.
int own_libraries_first() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && *preload != '\0' ? 0 : OWN_LIBRARIES_FIRST;
}

}  // namespace

std::vector<std::filesystem::path> window_module_candidates(
    const std::filesystem::path& program_dir, const std::string& installed_dir) {
  std::vector<std::filesystem::path> out{program_dir / WINDOW_MODULE_FILE};
  if (!installed_dir.empty()) {
    out.push_back((program_dir / installed_dir / WINDOW_MODULE_FILE).lexically_normal());
  }
  return out;
}

const WindowModule* load_window_module(const std::vector<std::filesystem::path>& candidates) {
  // The module's own code runs on the program's (logging among it), which the program
  // exports: its loggers are the program's, with the program's outputs.
  const auto log = logging::get("window");
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // Never closed: the toolkit cannot be unloaded, and its threads outlive the windows.
    void* handle =
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE | own_libraries_first());
    if (handle == nullptr) {
      const char* why = dlerror();
      log->error("No se pudo cargar el módulo de la ventana {}: {}", path_text(path),
                 why != nullptr ? why : "?");
      return nullptr;
    }
    using Entry = const WindowModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, WINDOW_MODULE_ENTRY));
    const WindowModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->abi != WINDOW_MODULE_ABI) {
      log->error("El módulo de la ventana {} es de otra versión de Tavlin", path_text(path));
      return nullptr;
    }
    log->info("Módulo de la ventana cargado de {}", path_text(path));
    return module;
  }
  std::string where;
  for (const auto& path : candidates) where += (where.empty() ? "" : ", ") + path_text(path);
  log->error("Falta el módulo de la ventana ({}); la página se abre en el navegador", where);
  return nullptr;
}

}  // namespace tavlin
