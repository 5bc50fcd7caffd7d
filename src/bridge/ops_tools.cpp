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
#include "bridge/save_dialog.h"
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
constexpr int MEDIA_LIMIT = 24;

logging::Logger log() {
  return logging::get("webapi");
}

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
    if (h.empty() || !seen.insert(utf8::to_lower(h)).second) continue;
    check_length("Cuenta", h, MAX_NAME_CHARS);
    out.push_back(std::move(h));
    check_count("Cuentas", out.size(), MAX_TIMELINE_ACCOUNTS);
  }
  return out;
}

std::string read_whole(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw std::system_error(ec, file.string());
  if (size > MAX_CONFIG_FILE_BYTES) {
    throw std::runtime_error("el archivo pesa " + std::to_string(size) +
                             " bytes, más de lo admitido");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("No se pudo leer " + file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("No se pudo leer " + file.string());
  return text.str();
}

}  // namespace

std::optional<std::string> Api::_safe_http_url(const ordered_json& url) {
  std::string u = utf8::trim(to_text(url));
  const std::string scheme = ascii::lower(u.substr(0, 8));
  if (scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0) return u;
  return std::nullopt;
}

namespace {

// tweet_inspect(url or id) -> {"ok", "data": the post's counts}.
ordered_json tweet_inspect(Api& api, const Args& a) {
  ordered_json r = ok_record();
  r["data"] =
      fetch_tweet_stats(*api.parts().http, api.settings(), *api.parts().clock, to_text(a.at(0)));
  return r;
}

// Opens `url` in the browser when it is an http(s) address.
ordered_json open_address(Api& api, const ordered_json& url) {
  const auto safe = Api::_safe_http_url(url);
  if (!safe) return failure_record(URL_REFUSED);
  return guarded("No se pudo abrir el navegador", [&] {
    if (!api.parts().desktop_services->open_url(*safe)) return failure_record(BROWSER_FAILED);
    return ok_record();
  });
}

ordered_json open_url(Api& api, const Args& a) {
  return open_address(api, a.at(0));
}

// open_extension_install() -> {"ok", "path"}: the browser extension's folder, opened in the
// file manager (a file manager that fails to open it still answers the path).
ordered_json open_extension_install(Api& api, const Args&) {
  const ApiParts& parts = api.parts();
  const fs::path base = parts.resource_dir.empty() ? resource_base_dir() : parts.resource_dir;
  const fs::path folder = fs::absolute(base / EXTENSION_DIR);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return failure_record(NOT_FOUND);
  guarded("No se pudo abrir la carpeta de la extensión",
          [&] { parts.desktop_services->open_folder(folder); });
  ordered_json r = ok_record();
  r["path"] = folder.string();
  return r;
}

// media_search(accounts, originals_only = true) -> {"accounts": [{"account", "ok", "rows"
// or "error", "media_page"}, ...]}: the accounts and the choice are kept for the next
// search; each account's posts with media, read with the session when there is one and
// publicly otherwise.
ordered_json media_search(Api& api, const Args& a) {
  const std::vector<std::string> handles = search_accounts(a.list(0));
  const bool originals_only = a.size() < 2 || to_truth(a.at(1));
  const ApiParts& parts = api.parts();
  const auto c = parts.pm->commit([&](AppConfig& cfg) {
    cfg.timeline_accounts = handles;
    cfg.timeline_originals_only = originals_only;
    return true;
  });
  const std::string auth = utf8::trim(c->timeline_auth_token.value);
  const std::string ct0 = utf8::trim(c->timeline_ct0.value);
  const Settings& s = api.settings();

  ordered_json results = ordered_json::array();
  for (const std::string& handle : handles) {
    ordered_json result = ordered_json::object();
    result["account"] = handle;
    std::optional<ordered_json> items;
    if (!auth.empty() && !ct0.empty()) {
      try {
        items =
            fetch_user_media_authed(*parts.http, s, *parts.clock, handle, auth, ct0, MEDIA_LIMIT);
      } catch (const std::exception& e) {
        log()->warn("Búsqueda con sesión fallida para @{}; sigo con la pública: {}", handle,
                    error_text(e.what()));
      }
    }
    try {
      if (!items)
        items =
            fetch_user_timeline(*parts.http, s, *parts.clock, handle, MEDIA_LIMIT, originals_only);
      ordered_json rows = ordered_json::array();
      for (auto& item : *items) {
        const auto has = item.find("has_media");
        if (has != item.end() && has->is_boolean() && has->get<bool>()) {
          rows.push_back(std::move(item));
        }
      }
      result["ok"] = true;
      result["rows"] = std::move(rows);
    } catch (const std::exception& e) {
      result["ok"] = false;
      result["error"] = error_text(e.what());
    }
    result["media_page"] = media_page_url(s, handle);
    results.push_back(std::move(result));
  }
  ordered_json r = ordered_json::object();
  r["accounts"] = std::move(results);
  return r;
}

ordered_json open_media_page(Api& api, const Args& a) {
  const std::string handle = bare_handle(to_text(a.at(0)));
  if (!is_handle(handle)) return failure_record(BAD_ACCOUNT);
  return open_address(api, media_page_url(api.settings(), handle));
}

ordered_json clipboard_set(Api& api, const Args& a) {
  const auto& clipboard = api.parts().clipboard;
  if (!clipboard) return failure_record(NO_CLIPBOARD);
  return guarded("No se pudo copiar al portapapeles", [&] {
    if (!clipboard->write(to_text(a.at(0)))) return failure_record(CLIPBOARD_FAILED);
    return ok_record();
  });
}

// export_config() -> the configuration record without the cookies, as a backup file. With a
// window, where its save dialog says: {"ok"}, or the cancel record. Without one (the page in
// a browser, no native dialog) the text comes back for the browser to save:
// {"ok", "name" (the file name to offer), "text"}.
ordered_json export_config(Api& api, const Args&) {
  ordered_json record = api.parts().pm->config()->to_dict();
  record.erase("timeline_auth_token");
  record.erase("timeline_ct0");
  std::string text = to_file_text(record);
  const auto w = api.window();
  if (!w) {
    ordered_json r = ok_record();
    r["name"] = BACKUP_NAME;
    r["text"] = std::move(text);
    log()->info("Configuración entregada a la página para descargarla");
    return r;
  }
  const auto path =
      save_through_dialog(w, "Exportar configuración", BACKUP_NAME, BACKUP_FILTER, text);
  if (!path) return cancel_record();
  log()->info("Configuración exportada a {}", path->string());
  return ok_record();
}

// Puts the backup `text` (read from `source`) in force whole: {"ok", "undo"}, or the failure
// record with the loader's refusal. The same checks whether the text came from a file the
// open dialog chose or from one the page read.
ordered_json import_text(Api& api, const std::string& text, const std::string& source) {
  if (text.size() > MAX_CONFIG_FILE_BYTES) {
    throw std::runtime_error("el archivo pesa " + std::to_string(text.size()) +
                             " bytes, más de lo admitido");
  }
  ordered_json record = parse_json(text);
  if (!record.is_object() || !record.contains("profiles")) return failure_record(INVALID_BACKUP);
  // A backup never carries the cookies, so one that does is not trusted with them: the
  // session in force stays, whatever the file says.
  record.erase("timeline_auth_token");
  record.erase("timeline_ct0");
  // Validated whole before anything changes; the loader's refusal is the answer.
  AppConfig next = AppConfig::from_dict(record, *api.parts().secure);
  AppConfig was;
  api.parts().pm->commit([&](AppConfig& c) {
    was = c;
    next.timeline_auth_token = c.timeline_auth_token;
    next.timeline_ct0 = c.timeline_ct0;
    c = std::move(next);
    return true;
  });
  log()->info("Configuración importada de {}", source);
  ordered_json r = ok_record();
  // Undone, the configuration before comes back whole (with the session then in force).
  r["undo"] = api.keep_undo([was = std::move(was)](AppConfig& c) {
    AppConfig back = was;
    back.timeline_auth_token = c.timeline_auth_token;
    back.timeline_ct0 = c.timeline_ct0;
    c = std::move(back);
    return true;
  });
  return r;
}

// import_config(text?): with a text (a backup file the page read), that text; otherwise
// the file the open dialog chooses. Without a native dialog and without a text:
// {"ok": false, "need_file": true}, so the page asks for the file itself.
ordered_json import_backup(Api& api, const Args& a) {
  if (a.has_text(0)) return import_text(api, a.text(0), "un archivo leído por la página");
  const auto w = api.window();
  if (!w) {
    ordered_json r = ordered_json::object();
    r["ok"] = false;
    r["need_file"] = true;
    return r;
  }
  const auto path = w->open_file_dialog("Importar configuración", BACKUP_FILTER);
  if (!path) return cancel_record();
  return import_text(api, read_whole(*path), path->string());
}

// import_config(text?) -> {"ok", "boot": the bootstrap record, "undo"}, the cancel record, the
// need-a-file record or the failure record; the engine takes the imported settings up.
ordered_json import_config(Api& api, const Args& a) {
  ordered_json imported = guarded("import_config falló", [&] { return import_backup(api, a); });
  if (!imported.at("ok").get<bool>()) return imported;
  guarded("No se pudo aplicar la importación al motor", [&] {
    MacroEngine& engine = *api.parts().engine;
    engine.rebuild_rate_limiter();
    if (engine.is_running()) engine.restart();
  });
  ordered_json r = ok_record();
  r["boot"] = api.bootstrap();
  r["undo"] = imported["undo"];
  return r;
}

// wheel_lines() -> {"lines", "supported"}: the system's wheel setting; 3 and unsupported
// when it cannot be read.
ordered_json wheel_lines(Api& api, const Args&) {
  ordered_json r = ordered_json::object();
  try {
    r["lines"] = api.parts().mouse->get_lines();
    r["supported"] = api.parts().mouse->is_supported();
  } catch (const std::exception&) {
    r = ordered_json::object();
    r["lines"] = MouseSettings::DEFAULT_LINES;
    r["supported"] = false;
  }
  return r;
}

// set_wheel_lines(n) -> {"lines": in force}, or {"lines": 3, "error"}.
ordered_json set_wheel_lines(Api& api, const Args& a) {
  ordered_json r = ordered_json::object();
  try {
    r["lines"] = api.parts().mouse->set_lines(to_integer(a.at(0), "n"));
  } catch (const std::exception& e) {
    r["lines"] = MouseSettings::DEFAULT_LINES;
    r["error"] = error_text(e.what());
  }
  return r;
}

}  // namespace

void register_tool_operations(OperationTable& table) {
  table.add("tweet_inspect", 1, 1, tweet_inspect, OnFailure::answer);
  table.add("open_url", 1, 1, open_url);
  table.add("open_extension_install", 0, 0, open_extension_install, OnFailure::answer);
  table.add("media_search", 1, 2, media_search);
  table.add("open_media_page", 1, 1, open_media_page);
  table.add("clipboard_set", 1, 1, clipboard_set);
  table.add("export_config", 0, 0, export_config, OnFailure::answer);
  table.add("import_config", 0, 1, import_config);
  table.add("wheel_lines", 0, 0, wheel_lines);
  table.add("set_wheel_lines", 1, 1, set_wheel_lines);
}

}  // namespace tavlin
