// The bridge's update, what's-new, support and feedback operations: the update banner's
// state, the seen-version file, the changelog, the one-click download and restart, and
// the two posts to the backend, made here so the page never opens an outside connection.
#include <cmath>
#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "base/logging.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "bridge/api.h"
#include "engine/macro_engine.h"
#include "net/http_client.h"
#include "platform/process_exit.h"
#include "platform/window_host.h"
#include "update/self_update.h"
#include "update/update_check.h"

namespace tavlin {

namespace {

namespace fs = std::filesystem;

constexpr const char* SEEN_VERSION_FILE = "seen_version.txt";
constexpr std::uintmax_t MAX_SEEN_VERSION_BYTES = 65536;
constexpr double BACKEND_TIMEOUT_S = 15;
constexpr double EXIT_DELAY_S = 0.5;
constexpr std::size_t MAX_EMAIL_CHARS = 200;
constexpr std::size_t MAX_SUBJECT_CHARS = 200;
constexpr std::size_t MAX_TICKET_CHARS = 4000;
constexpr std::size_t MAX_TESTIMONIAL_CHARS = 2000;

constexpr const char* NO_MESSAGE = "Escribí tu mensaje.";
constexpr const char* SUPPORT_UNAVAILABLE = "Soporte no disponible.";
constexpr const char* SUPPORT_UNCONFIGURED = "Soporte no configurado.";
constexpr const char* BAD_RATING = "Rating inválido.";
constexpr const char* FEEDBACK_UNAVAILABLE = "No disponible.";
constexpr const char* FEEDBACK_UNCONFIGURED = "No configurado.";
constexpr const char* NOT_SENT = "No se pudo enviar.";
constexpr const char* OFFLINE = "Sin conexión — reintentá.";

logging::Logger log() {
  return logging::get("webapi");
}

// The first `n` code points of `s`.
std::string first_chars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < n && i < s.size(); ++count) utf8::next(s, i);
  return s.substr(0, i);
}

std::string trimmed_cut(const ordered_json& v, std::size_t n) {
  return first_chars(utf8::trim(to_text(v)), n);
}

// A rating of 1 to 5: a number or a numeric text, a fraction truncated toward zero.
std::optional<std::int64_t> rating_of(const ordered_json& v) {
  double d = 0;
  try {
    d = to_number(v, "rating");
  } catch (const ConfigError&) {
    return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  d = std::trunc(d);
  if (d < 1 || d > 5) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// update_state() -> {"available", "version", "notes", "url", "downloaded", "supported"}:
// what the start-up check found (empty texts when nothing, nulls when its record lacks
// them) and where the updater stands.
ordered_json update_state(Api& api, const Args&) {
  const ordered_json info = api.update_info();
  const bool available = !info.is_null();
  const auto value = [&](const char* key) -> ordered_json {
    if (!available) return "";
    if (!info.is_object()) return nullptr;
    const auto it = info.find(key);
    return it == info.end() ? ordered_json(nullptr) : *it;
  };
  bool downloaded = false;
  bool supported = false;
  try {
    SelfUpdater& u = *api.parts().updater;
    downloaded = u.staged_zip().has_value();
    supported = u.is_supported();
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "No se pudo consultar la actualización", e);
    downloaded = false;
    supported = false;
  }
  ordered_json r = ordered_json::object();
  r["available"] = available;
  r["version"] = value("version");
  r["notes"] = value("notes");
  r["url"] = value("url");
  r["downloaded"] = downloaded;
  r["supported"] = supported;
  return r;
}

// whatsnew_state() -> {"show", "version", "seen"}: whether this version's notes are new.
ordered_json whatsnew_state(Api& api, const Args&) {
  std::string seen;
  try {
    const fs::path file = Api::_seen_version_path();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec && size <= MAX_SEEN_VERSION_BYTES) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // Unreadable or not UTF-8: as if nothing had been seen.
      if (in && utf8::is_valid(text.str())) seen = utf8::trim(text.str());
    }
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "No se pudo leer la versión vista", e);
    seen.clear();
  }
  ordered_json r = ordered_json::object();
  r["show"] = seen != api.version();
  r["version"] = api.version();
  r["seen"] = seen;
  return r;
}

// mark_version_seen() -> {"ok"}, whether or not the file could be written.
ordered_json mark_version_seen(Api& api, const Args&) {
  guarded("No se pudo guardar la versión vista", [&] {
    std::ofstream out(Api::_seen_version_path(), std::ios::binary | std::ios::trunc);
    out << api.version();
    out.close();
    if (!out) log()->warn("No se pudo guardar la versión vista");
  });
  return ok_record();
}

// changelog() -> {"releases" (empty when they cannot be read), "current"}.
ordered_json changelog(Api& api, const Args&) {
  ordered_json releases = ordered_json::array();
  try {
    releases = fetch_changelog(api.settings(), *api.parts().http);
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "No se pudo leer el changelog", e);
    releases = ordered_json::array();
  }
  ordered_json r = ordered_json::object();
  r["releases"] = std::move(releases);
  r["current"] = api.version();
  return r;
}

ordered_json update_download(Api& api, const Args&) {
  api.parts().updater->download();
  return ok_record();
}

// update_apply() -> {"ok"}: the update is downloaded when it is not yet, its script
// started, the engine stopped and the counters saved; the program then ends, once the
// answer has reached the page (the script waits for this process to end).
ordered_json update_apply(Api& api, const Args&) {
  const ordered_json started = guarded("update_apply falló", [&] {
    SelfUpdater& u = *api.parts().updater;
    if (!u.staged_zip()) u.download();
    u.apply_and_restart();
    return ok_record();
  });
  if (!started.at("ok").get<bool>()) return started;
  const ApiParts& parts = api.parts();
  guarded("Error deteniendo el motor al actualizar", [&] { parts.engine->stop(); });
  guarded("Error guardando contadores al actualizar", [&] { parts.pm->flush(); });
  const bool leaving = api.spawn([&api] {
    api.parts().clock->sleep_for(EXIT_DELAY_S);
    if (const auto w = api.window()) {
      guarded("No se pudo cerrar la ventana", [&] { w->close(); });
    }
    log()->info("Saliendo para aplicar la actualización");
    logging::flush();
    api.parts().process_exit->exit_now(0);
  });
  if (!leaving) log()->error("No se pudo iniciar el cierre para aplicar la actualización");
  return ok_record();
}

// One post of a support or feedback body to the backend's `table`; the answer record.
ordered_json post_to_backend(const Api& api, const std::string& table, const ordered_json& body) {
  const Settings& s = api.settings();
  HttpRequest request;
  request.url = without_trailing_slashes(s.backend_url) + "/rest/v1/" + table;
  request.headers = {{"apikey", s.backend_key},
                     {"Authorization", "Bearer " + s.backend_key},
                     {"Content-Type", "application/json"},
                     {"Prefer", "return=minimal"},
                     {"User-Agent", "Tavlin/" + api.version()}};
  try {
    const HttpResponse res =
        api.parts().http->post_json(request, to_compact_ascii(body), BACKEND_TIMEOUT_S);
    if (res.status == 200 || res.status == 201 || res.status == 204) {
      log()->info("Enviado a {}", table);
      return ok_record();
    }
    log()->warn("El backend no aceptó el envío a {}: HTTP {}", table, res.status);
    // Statuses outside 2xx are the HTTP errors (redirects were already followed).
    if (res.status >= 200 && res.status < 300) return failure_record(NOT_SENT);
    return failure_record("No se pudo enviar (HTTP " + std::to_string(res.status) + ").");
  } catch (const std::exception& e) {
    log()->warn("Sin conexión con el backend ({}): {}", table, error_text(e.what()));
    return failure_record(OFFLINE);
  }
}

// submit_ticket(subject, message, email = "") -> {"ok"} or the failure record.
ordered_json submit_ticket(Api& api, const Args& a) {
  const std::string message = utf8::trim(to_text(a.at(1)));
  if (message.empty()) return failure_record(NO_MESSAGE);
  const auto& settings = api.parts().settings;
  if (!settings) return failure_record(SUPPORT_UNAVAILABLE);
  if (settings->backend_url.empty() || settings->backend_key.empty()) {
    return failure_record(SUPPORT_UNCONFIGURED);
  }
  ordered_json body = ordered_json::object();
  body["email"] = trimmed_cut(a.at(2), MAX_EMAIL_CHARS);
  body["subject"] = trimmed_cut(a.at(0), MAX_SUBJECT_CHARS);
  body["message"] = first_chars(message, MAX_TICKET_CHARS);
  body["source"] = "app";
  body["app_version"] = api.version();
  return post_to_backend(api, "tickets", body);
}

// submit_testimonial(rating, message = "", email = "", contact_ok = false) -> {"ok"} or
// the failure record.
ordered_json submit_testimonial(Api& api, const Args& a) {
  const auto rating = rating_of(a.at(0));
  if (!rating) return failure_record(BAD_RATING);
  const auto& settings = api.parts().settings;
  if (!settings) return failure_record(FEEDBACK_UNAVAILABLE);
  if (settings->backend_url.empty() || settings->backend_key.empty()) {
    return failure_record(FEEDBACK_UNCONFIGURED);
  }
  ordered_json body = ordered_json::object();
  body["rating"] = *rating;
  body["message"] = trimmed_cut(a.at(1), MAX_TESTIMONIAL_CHARS);
  body["email"] = trimmed_cut(a.at(2), MAX_EMAIL_CHARS);
  body["contact_ok"] = to_truth(a.at(3));
  body["source"] = "app";
  body["app_version"] = api.version();
  return post_to_backend(api, "testimonials", body);
}

}  // namespace

fs::path Api::_seen_version_path() {
  return get_appdata_dir() / SEEN_VERSION_FILE;
}

void register_update_operations(OperationTable& table) {
  table.add("update_state", 0, 0, update_state);
  table.add("whatsnew_state", 0, 0, whatsnew_state);
  table.add("mark_version_seen", 0, 0, mark_version_seen);
  table.add("changelog", 0, 0, changelog);
  table.add("update_download", 0, 0, update_download, OnFailure::answer);
  table.add("update_apply", 0, 0, update_apply);
  table.add("submit_ticket", 2, 3, submit_ticket);
  table.add("submit_testimonial", 1, 4, submit_testimonial);
}

}  // namespace tavlin
