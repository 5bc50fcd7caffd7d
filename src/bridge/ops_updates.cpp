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
#include "platform/null/null_process_launcher.h"
#include "platform/process_exit.h"
#include "platform/window_host.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "x/http.h"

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

}  // namespace

fs::path Api::_seen_version_path() {
  return get_appdata_dir() / SEEN_VERSION_FILE;
}

SelfUpdater& Api::updater() {
  std::lock_guard lock(updater_mutex_);
  if (!parts_.updater) {
    parts_.updater = std::make_shared<SelfUpdater>(
        settings(), std::make_shared<NullProcessLauncher>(), get_appdata_dir(), program_dir());
  }
  return *parts_.updater;
}

ordered_json Api::update_state() {
  const ordered_json info = update_info();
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
    SelfUpdater& u = updater();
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

ordered_json Api::whatsnew_state() const {
  std::string seen;
  try {
    const fs::path file = _seen_version_path();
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
  r["show"] = seen != version_;
  r["version"] = version_;
  r["seen"] = seen;
  return r;
}

ordered_json Api::changelog() const {
  ordered_json releases = ordered_json::array();
  try {
    releases = fetch_changelog(settings(), HttpClient());
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "No se pudo leer el changelog", e);
    releases = ordered_json::array();
  }
  ordered_json r = ordered_json::object();
  r["releases"] = std::move(releases);
  r["current"] = version_;
  return r;
}

ordered_json Api::update_download() {
  try {
    updater().download();
    return ok_record();
  } catch (const std::exception& e) {
    return failure_record(e.what());
  }
}

ordered_json Api::update_apply() {
  try {
    SelfUpdater& u = updater();
    if (!u.staged_zip()) u.download();
    u.apply_and_restart();
  } catch (const std::exception& e) {
    return failure_record(e.what());
  }
  try {
    parts_.engine->stop();
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "Error deteniendo el motor al actualizar", e);
  }
  try {
    parts_.pm->flush();
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "Error guardando contadores al actualizar", e);
  }
  // The answer must reach the page first; the update script waits for this process to end.
  const bool started = exit_thread_.spawn([this] {
    parts_.clock->sleep_for(EXIT_DELAY_S);
    if (const auto w = window()) {
      try {
        w->close();
      } catch (const std::exception& e) {
        logging::log_error(log(), spdlog::level::warn, "No se pudo cerrar la ventana", e);
      }
    }
    log()->info("Saliendo para aplicar la actualización");
    logging::flush();
    parts_.process_exit->exit_now(0);
  });
  if (!started) log()->error("No se pudo iniciar el cierre para aplicar la actualización");
  return ok_record();
}

ordered_json Api::post_to_backend(const std::string& table, const ordered_json& body) const {
  const Settings& s = settings();
  HttpRequest request;
  request.url = without_trailing_slashes(s.backend_url) + "/rest/v1/" + table;
  request.headers = {{"apikey", s.backend_key},
                     {"Authorization", "Bearer " + s.backend_key},
                     {"Content-Type", "application/json"},
                     {"Prefer", "return=minimal"},
                     {"User-Agent", "Tavlin/" + version_}};
  try {
    const HttpResponse res =
        HttpClient().post_json(request, to_compact_ascii(body), BACKEND_TIMEOUT_S);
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

ordered_json Api::submit_ticket(const Args& a) const {
  const std::string message = utf8::trim(to_text(a.at(1)));
  if (message.empty()) return failure_record(NO_MESSAGE);
  if (!parts_.settings) return failure_record(SUPPORT_UNAVAILABLE);
  if (parts_.settings->backend_url.empty() || parts_.settings->backend_key.empty()) {
    return failure_record(SUPPORT_UNCONFIGURED);
  }
  ordered_json body = ordered_json::object();
  body["email"] = trimmed_cut(a.at(2), MAX_EMAIL_CHARS);
  body["subject"] = trimmed_cut(a.at(0), MAX_SUBJECT_CHARS);
  body["message"] = first_chars(message, MAX_TICKET_CHARS);
  body["source"] = "app";
  body["app_version"] = version_;
  return post_to_backend("tickets", body);
}

ordered_json Api::submit_testimonial(const Args& a) const {
  const auto rating = rating_of(a.at(0));
  if (!rating) return failure_record(BAD_RATING);
  if (!parts_.settings) return failure_record(FEEDBACK_UNAVAILABLE);
  if (parts_.settings->backend_url.empty() || parts_.settings->backend_key.empty()) {
    return failure_record(FEEDBACK_UNCONFIGURED);
  }
  ordered_json body = ordered_json::object();
  body["rating"] = *rating;
  body["message"] = trimmed_cut(a.at(1), MAX_TESTIMONIAL_CHARS);
  body["email"] = trimmed_cut(a.at(2), MAX_EMAIL_CHARS);
  body["contact_ok"] = to_truth(a.at(3));
  body["source"] = "app";
  body["app_version"] = version_;
  return post_to_backend("testimonials", body);
}

void Api::add_update_operations() {
  add("update_state", 0, 0, [this](const Args&) { return update_state(); });
  add("whatsnew_state", 0, 0, [this](const Args&) { return whatsnew_state(); });
  add("mark_version_seen", 0, 0, [this](const Args&) {
    try {
      std::ofstream out(_seen_version_path(), std::ios::binary | std::ios::trunc);
      out << version_;
      out.close();
      if (!out) log()->warn("No se pudo guardar la versión vista");
    } catch (const std::exception& e) {
      logging::log_error(log(), spdlog::level::warn, "No se pudo guardar la versión vista", e);
    }
    return ok_record();
  });
  add("changelog", 0, 0, [this](const Args&) { return changelog(); });
  add("update_download", 0, 0, [this](const Args&) { return update_download(); });
  add("update_apply", 0, 0, [this](const Args&) { return update_apply(); });
  add("submit_ticket", 2, 3, [this](const Args& a) { return submit_ticket(a); });
  add("submit_testimonial", 1, 4, [this](const Args& a) { return submit_testimonial(a); });
}

}  // namespace tavlin
