// The bridge's tool operations: the tweet inspector, the media search, the links that
// leave the page (browser, file manager), the clipboard, the backup export and import,
// and the system wheel setting. Each answers a record; none fails the page's call.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/ascii.h"
#include "base/errors.h"
#include "base/handles.h"
#include "base/logging.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "bridge/api.h"
#include "config/config_fields.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "platform/clipboard.h"
#include "platform/desktop_services.h"
#include "platform/mouse_settings.h"
#include "platform/window_host.h"
#include "x/timeline.h"
#include "x/tweet_inspector.h"

namespace tavlin {

namespace {

namespace fs = std::filesystem;

constexpr const char* URL_REFUSED = "URL no permitida";
constexpr const char* BAD_ACCOUNT = "Cuenta inválida";
constexpr const char* NOT_FOUND = "no encontrada";
constexpr const char* INVALID_BACKUP = "invalid";
constexpr const char* BROWSER_FAILED = "No se pudo abrir el navegador";
constexpr const char* NO_CLIPBOARD = "Portapapeles no disponible";
constexpr const char* CLIPBOARD_FAILED = "No se pudo copiar al portapapeles";
constexpr const char* BACKUP_NAME = "tavlin-backup.json";
constexpr const char* BACKUP_FILTER = "JSON (*.json)";
constexpr const char* EXTENSION_DIR = "extension";
// Asked of each fetch before the has_media filter runs, so an account can end with fewer rows: 24
// items of which 10 carry media give 10 rows.
constexpr int MEDIA_LIMIT = 24;

logging::Logger log() {
  return logging::get("webapi");
}

std::string text_of(const std::exception& e) {
  return error_text(e.what());
}

// Accepts 1 to 15 ASCII letters, digits or underscores: "ab_9" passes, "a-b", an empty string and
// a 16-character name do not. The ranges are spelled out so that the locale plays no part and a
// negative char (a UTF-8 byte) is simply refused.
bool is_handle(const std::string& h) {
  if (h.empty() || h.size() > 15) return false;
  for (const char c : h) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The media search's account list: trimmed, without leading "@", no empty ones, the
// first spelling of each (ignoring case). Not checked as handles (a bad handle gets its
// own error from the fetch), but bounded like every stored list.
std::vector<std::string> search_accounts(const ordered_json& accounts) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& item : accounts) {
    std::string h = bare_handle(to_text(item));
    // The lower-cased form is only the key for spotting repeats; the list keeps the spelling as
    // typed. "Ana", "ana", "@Ana" leaves one entry, "Ana". The emptiness test comes first, so
    // blanks never enter the set.
    if (h.empty() || !seen.insert(utf8::to_lower(h)).second) continue;
    check_length("Cuenta", h, MAX_NAME_CHARS);
    out.push_back(std::move(h));
    // Counted on the cleaned list, so blanks and repeats in the request do not use up the limit.
    check_count("Cuentas", out.size(), MAX_TIMELINE_ACCOUNTS);
  }
  return out;
}

// Reads a backup into memory for import_config. Failures are thrown, and that caller turns them
// into its failure record.
std::string read_whole(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw std::system_error(ec, file.string());
  // Checked before a byte is read, so an oversized file chosen by mistake is never loaded. A file
  // of exactly the limit still passes.
  if (size > MAX_CONFIG_FILE_BYTES) {
    throw std::runtime_error("el archivo pesa " + std::to_string(size) +
                             " bytes, más de lo admitido");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("No se pudo leer " + file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  // An empty file inserts nothing, which sets failbit on text and not on in, so the result is an
  // empty string and it is left to the parser to judge it.
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("No se pudo leer " + file.string());
  return text.str();
}

void write_whole(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("No se pudo escribir " + file.string() + ": " + std::strerror(errno));
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed by hand so that the last buffered bytes are flushed before the check below. Left to the
  // destructor, a full disk at that point would go unnoticed.
  out.close();
  if (!out) throw std::runtime_error("No se pudo escribir " + file.string());
}

}  // namespace

std::optional<std::string> Api::_safe_http_url(const ordered_json& url) {
  std::string u = utf8::trim(to_text(url));
  const std::string scheme = ascii::lower(u.substr(0, 8));
  if (scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0) return u;
  return std::nullopt;
}

ordered_json Api::open_url(const ordered_json& url) {
  const auto safe = _safe_http_url(url);
  if (!safe) return failure_record(URL_REFUSED);
  try {
    if (!parts_.desktop_services->open_url(*safe)) return failure_record(BROWSER_FAILED);
  } catch (const std::exception& e) {
    return failure_record(text_of(e));
  }
  return ok_record();
}

ordered_json Api::open_extension_install() {
  try {
    const fs::path base = parts_.resource_dir.empty() ? resource_base_dir() : parts_.resource_dir;
    // Made absolute because the path also goes back in the answer, where a relative one would
    // depend on the process's working directory.
    const fs::path folder = fs::absolute(base / EXTENSION_DIR);
    std::error_code ec;
    // The error_code form answers false instead of throwing, so a folder that cannot be examined
    // is reported as not found too.
    if (!fs::is_directory(folder, ec)) return failure_record(NOT_FOUND);
    // A failure to show the folder is only logged: the folder exists, and the answer still carries
    // its path.
    try {
      parts_.desktop_services->open_folder(folder);
    } catch (const std::exception& e) {
      logging::log_error(log(), spdlog::level::warn, "No se pudo abrir la carpeta de la extensión",
                         e);
    }
    ordered_json r = ok_record();
    r["path"] = folder.string();
    return r;
  } catch (const std::exception& e) {
    return failure_record(text_of(e));
  }
}

// Saves the search as the new timeline settings, then fetches account by account in the order
// given. Each account gets its own result with either rows or an error, so one that fails does not
// cost the others theirs.
ordered_json Api::media_search(const ordered_json& accounts, bool originals_only) {
  const std::vector<std::string> handles = search_accounts(accounts);
  // Committed before any fetch, so the list and the flag are kept even when every account fails.
  // The session cookies below are read from the configuration this returns.
  const auto c = parts_.pm->commit([&](AppConfig& cfg) {
    cfg.timeline_accounts = handles;
    cfg.timeline_originals_only = originals_only;
    return true;
  });
  const std::string auth = utf8::trim(c->timeline_auth_token.value);
  const std::string ct0 = utf8::trim(c->timeline_ct0.value);
  const Settings& s = settings();

  ordered_json results = ordered_json::array();
  for (const std::string& handle : handles) {
    ordered_json result = ordered_json::object();
    result["account"] = handle;
    // Stays empty when there is no session or the fetch with it failed; that emptiness is what
    // selects the public fetch further down.
    std::optional<ordered_json> items;
    // Both cookies are needed. They were trimmed above, so one holding only spaces counts as
    // missing.
    if (!auth.empty() && !ct0.empty()) {
      try {
        items = fetch_user_media_authed(s, *parts_.clock, handle, auth, ct0, MEDIA_LIMIT);
      } catch (const std::exception& e) {
        log()->warn("Búsqueda con sesión fallida para @{}; sigo con la pública: {}", handle,
                    text_of(e));
      }
    }
    try {
      // Only this public route is given originals_only; the fetch with a session has no such
      // argument.
      if (!items)
        items = fetch_user_timeline(s, *parts_.clock, handle, MEDIA_LIMIT, originals_only);
      ordered_json rows = ordered_json::array();
      for (auto& item : *items) {
        const auto has = item.find("has_media");
        // The type is tested before get<bool>, which throws on anything but a boolean and would
        // turn the whole account into an error. An item without the field, or with another type in
        // it, is left out.
        if (has != item.end() && has->is_boolean() && has->get<bool>()) {
          rows.push_back(std::move(item));
        }
      }
      result["ok"] = true;
      result["rows"] = std::move(rows);
    } catch (const std::exception& e) {
      result["ok"] = false;
      result["error"] = text_of(e);
    }
    // Set outside the try, so a failed account also carries the link to its media page.
    result["media_page"] = media_page_url(s, handle);
    results.push_back(std::move(result));
  }
  ordered_json r = ordered_json::object();
  r["accounts"] = std::move(results);
  return r;
}

// The handle becomes part of an address, so it is held to the strict form here, unlike in
// media_search. The address then goes through open_url and its scheme check like one sent by the
// page.
ordered_json Api::open_media_page(const ordered_json& account) {
  const std::string handle = bare_handle(to_text(account));
  if (!is_handle(handle)) return failure_record(BAD_ACCOUNT);
  return open_url(media_page_url(settings(), handle));
}

ordered_json Api::clipboard_set(const ordered_json& text) {
  if (!parts_.clipboard) return failure_record(NO_CLIPBOARD);
  try {
    if (!parts_.clipboard->write(to_text(text))) return failure_record(CLIPBOARD_FAILED);
  } catch (const std::exception& e) {
    return failure_record(text_of(e));
  }
  return ok_record();
}

ordered_json Api::export_config() {
  try {
    ordered_json record = parts_.pm->config()->to_dict();
    // The session cookies are removed before the text is made, so they never reach the backup.
    // import_config counts on this, and a new secret field would need the same treatment in both
    // places.
    record.erase("timeline_auth_token");
    record.erase("timeline_ct0");
    const auto path = save_through_dialog("Exportar configuración", BACKUP_NAME, BACKUP_FILTER,
                                          to_file_text(record));
    if (!path) return cancel_record();
    log()->info("Configuración exportada a {}", path->string());
    return ok_record();
  } catch (const std::exception& e) {
    return failure_record(text_of(e));
  }
}

// Nothing comes back both when there is no window and when the dialog gives no path, and
// export_config answers either as a cancel. A failed write throws instead, so a returned path
// means the text was written.
std::optional<fs::path> Api::save_through_dialog(const std::string& title,
                                                 const std::string& default_name,
                                                 const std::string& filter,
                                                 const std::string& text) {
  const auto w = window();
  if (!w) return std::nullopt;
  auto path = w->save_file_dialog(title, default_name, filter);
  if (path) write_whole(*path, text);
  return path;
}

ordered_json Api::import_config() {
  try {
    const auto w = window();
    if (!w) return cancel_record();
    const auto path = w->open_file_dialog("Importar configuración", BACKUP_FILTER);
    if (!path) return cancel_record();
    ordered_json record = parse_json(read_whole(*path));
    // Just a quick test that this looks like a backup at all; the contents are judged by
    // from_dict.
    if (!record.is_object() || !record.contains("profiles")) return failure_record(INVALID_BACKUP);
    // A backup never carries the cookies, so one that does is not trusted with them: the
    // session in force stays, whatever the file says.
    record.erase("timeline_auth_token");
    record.erase("timeline_ct0");
    // Validated whole before anything changes; the loader's refusal is the answer.
    AppConfig next = AppConfig::from_dict(record, *parts_.secure);
    parts_.pm->commit([&](AppConfig& c) {
      // Taken from the configuration as it stands inside the commit, so a session changed while
      // the dialog was open is kept. Both copies must come before the move, which overwrites c.
      // The move also empties next, so this function is good for one run only.
      next.timeline_auth_token = c.timeline_auth_token;
      next.timeline_ct0 = c.timeline_ct0;
      c = std::move(next);
      return true;
    });
    log()->info("Configuración importada de {}", path->string());
  } catch (const std::exception& e) {
    return failure_record(text_of(e));
  }
  // A separate try, because the import is already committed here: an engine that fails to take it
  // up is logged, and the answer is still a success. The restart is conditional so that importing
  // does not start a stopped engine.
  try {
    parts_.engine->rebuild_rate_limiter();
    if (parts_.engine->is_running()) parts_.engine->restart();
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "No se pudo aplicar la importación al motor", e);
  }
  ordered_json r = ok_record();
  // Built last, so it reflects the imported configuration and the engine after its restart.
  r["boot"] = bootstrap();
  return r;
}

ordered_json Api::wheel_lines() {
  ordered_json r = ordered_json::object();
  try {
    r["lines"] = parts_.mouse->get_lines();
    r["supported"] = parts_.mouse->is_supported();
  } catch (const std::exception&) {
    // Started afresh because get_lines may have succeeded before is_supported threw; the answer is
    // then the plain default, not a mixture.
    r = ordered_json::object();
    r["lines"] = MouseSettings::DEFAULT_LINES;
    r["supported"] = false;
  }
  return r;
}

// "lines" is present on success and on failure, so it is "error" that tells them apart. A value
// to_integer rejects ends in the same catch as a failed system call.
ordered_json Api::set_wheel_lines(const ordered_json& n) {
  ordered_json r = ordered_json::object();
  try {
    r["lines"] = parts_.mouse->set_lines(to_integer(n, "n"));
  } catch (const std::exception& e) {
    r["lines"] = MouseSettings::DEFAULT_LINES;
    r["error"] = text_of(e);
  }
  return r;
}

// Registers the operations by name, with the fewest and the most arguments each takes. The
// functions capture this, so they must not be called after the Api is gone.
void Api::add_tool_operations() {
  add("tweet_inspect", 1, 1, [this](const Args& a) {
    try {
      ordered_json r = ok_record();
      r["data"] = fetch_tweet_stats(settings(), *parts_.clock, to_text(a.at(0)));
      return r;
    } catch (const std::exception& e) {
      return failure_record(text_of(e));
    }
  });
  add("open_url", 1, 1, [this](const Args& a) { return open_url(a.at(0)); });
  add("open_extension_install", 0, 0, [this](const Args&) { return open_extension_install(); });
  // Without a second argument the search is for originals only: [list] means true, [list, false]
  // means false. The size test comes first, so at(1) is not reached when the argument is absent.
  add("media_search", 1, 2,
      [this](const Args& a) { return media_search(a.list(0), a.size() < 2 || to_truth(a.at(1))); });
  add("open_media_page", 1, 1, [this](const Args& a) { return open_media_page(a.at(0)); });
  add("clipboard_set", 1, 1, [this](const Args& a) { return clipboard_set(a.at(0)); });
  add("export_config", 0, 0, [this](const Args&) { return export_config(); });
  add("import_config", 0, 0, [this](const Args&) { return import_config(); });
  add("wheel_lines", 0, 0, [this](const Args&) { return wheel_lines(); });
  add("set_wheel_lines", 1, 1, [this](const Args& a) { return set_wheel_lines(a.at(0)); });
}

}  // namespace tavlin
