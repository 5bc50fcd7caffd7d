/*
 * Builds the Settings from three layers, each laid over the one before: built-in defaults, the
 * JSON file, the environment. A single table ties each variable name to a field and to a kind, and
 * both outer layers walk it, so a new setting is read from both once it has a row there. A text
 * value must pass the check for its kind before it replaces a field; a refused one leaves what the
 * earlier layer gave.
 */
#include "base/settings.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/ascii.h"
#include "base/json_text.h"
#include "base/logging.h"
#include "base/paths.h"

namespace tavlin {
namespace {

enum class kind { host, base_url, secret, ui_mode, text, path_token, json_object };

// The pointer to member lets apply write any string field without naming it. The variable name,
// put in lower case, is also the key looked up in the JSON file.
struct entry {
  const char* env;
  std::string Settings::*field;
  kind k;
};

const std::vector<entry>& entries() {
  static const std::vector<entry> table = {
      {"TAVLIN_X_WEB_HOST", &Settings::x_web_host, kind::host},
      {"TAVLIN_X_FORMER_WEB_HOST", &Settings::x_former_web_host, kind::host},
      {"TAVLIN_X_WEB_URL", &Settings::x_web_url, kind::base_url},
      {"TAVLIN_X_SYNDICATION_CDN_URL", &Settings::x_syndication_cdn_url, kind::base_url},
      {"TAVLIN_X_SYNDICATION_URL", &Settings::x_syndication_url, kind::base_url},
      {"TAVLIN_X_PLATFORM_ORIGIN", &Settings::x_platform_origin, kind::base_url},
      {"TAVLIN_X_WEB_BEARER", &Settings::x_web_bearer, kind::secret},
      {"TAVLIN_SITE_URL", &Settings::site_url, kind::base_url},
      {"TAVLIN_BACKEND_URL", &Settings::backend_url, kind::base_url},
      {"TAVLIN_BACKEND_KEY", &Settings::backend_key, kind::secret},
      {"TAVLIN_UPDATE_PUBLIC_KEY", &Settings::update_public_key, kind::text},
      {"TAVLIN_UI", &Settings::ui, kind::ui_mode},
      {"TAVLIN_X_QID_USER", &Settings::x_qid_user, kind::path_token},
      {"TAVLIN_X_QID_MEDIA", &Settings::x_qid_media, kind::path_token},
      {"TAVLIN_X_FEATURES_USER", &Settings::x_features_user, kind::json_object},
      {"TAVLIN_X_FEATURES_MEDIA", &Settings::x_features_media, kind::json_object},
  };
  return table;
}

// ':' and the brackets admit a port and an IPv6 literal such as "[::1]:8080"; '/', '@' and white
// space are refused, so a full URL or a user name cannot pass. Only the characters are checked,
// not their arrangement.
bool is_host(const std::string& h) {
  if (h.empty()) return false;
  for (char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

// A path component such as a GraphQL query id: letters, digits, "_" and "-".
bool is_path_token(const std::string& v) {
  if (v.empty()) return false;
  for (char c : v) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// An exception from parsing becomes a plain no. The parsed value is dropped: the setting keeps the
// text as written, so its key order survives.
bool is_json_object(const std::string& v) {
  try {
    return parse_json(v).is_object();
  } catch (const std::exception&) {
    return false;
  }
}

bool fits(kind k, const std::string& v) {
  switch (k) {
    case kind::host:
      return is_host(v);
    case kind::base_url:
      return is_base_url(v);
    case kind::ui_mode:
      return v == "window" || v == "browser" || v == "none";
    case kind::path_token:
      return is_path_token(v);
    case kind::json_object:
      return is_json_object(v);
    // These kinds have no form to check, so even an empty string in the JSON file is accepted and
    // clears the field.
    case kind::secret:
    case kind::text:
      return true;
  }
  return false;
}

void apply(Settings& s, const entry& e, const std::string& value, const char* source) {
  if (fits(e.k, value)) {
    s.*e.field = value;
    return;
  }
  // The value itself is not logged: it may be a secret.
  logging::get("settings")
      ->warn("Ajuste {} inválido en {}; se mantiene el anterior", e.env, source);
}

}  // namespace

bool is_base_url(const std::string& url) {
  std::string rest;
  if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return false;
  }
  const std::string authority = rest.substr(0, rest.find('/'));
  return is_host(authority);
}

std::string url_authority(const std::string& url) {
  const auto scheme_end = url.find("://");
  const std::string rest = scheme_end == std::string::npos ? url : url.substr(scheme_end + 3);
  return rest.substr(0, rest.find('/'));
}

std::string Settings::site_host() const {
  return url_authority(site_url);
}

Settings load_settings(const std::filesystem::path& file, const EnvLookup& env) {
  Settings s;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    // With exceptions off, broken JSON yields a discarded value, which is not an object, so it
    // takes the same warning path as a list or a number.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) {
      logging::get("settings")->warn("settings.json no es un objeto JSON; se ignora");
    } else {
      for (const entry& e : entries()) {
        const auto it = doc.find(ascii::lower(e.env));
        if (it == doc.end()) continue;
        if (it->is_string()) {
          apply(s, e, it->get<std::string>(), "settings.json");
        } else {
          logging::get("settings")->warn("Ajuste {} inválido en settings.json", e.env);
        }
      }
    }
  }
  for (const entry& e : entries()) {
    // Applied last so that the environment wins over the file. An empty variable counts as absent,
    // so it cannot clear a field.
    if (const char* v = env(e.env); v != nullptr && *v != '\0') apply(s, e, v, "el entorno");
  }
  return s;
}

Settings load_settings() {
  return load_settings(program_dir() / "settings.json",
                       [](const char* name) { return std::getenv(name); });
}

}  // namespace tavlin
