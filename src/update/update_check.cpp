/*
 * Fetches two JSON documents from the configured site and turns them into an update record or a
 * list of releases. Both entry points go through fetch_document, which throws on a failed request,
 * a status outside 2xx or unreadable JSON; they catch that, log it at debug level and return
 * nothing or an empty array. A version counts as newer by its number triple, not by its text.
 */
#include "update/update_check.h"

#include <limits>
#include <stdexcept>

#include "base/errors.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "net/http_client.h"

namespace tavlin {
namespace {

logging::Logger log() {
  return logging::get("updates");
}

std::string text_of(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return std::string();
  return v.dump();
}

// GET the document at `path` of the site and parse it; throws on every failure.
ordered_json fetch_document(const Settings& settings, const HttpClient& http, const char* path,
                            const std::string& user_agent, double timeout) {
  HttpRequest req;
  req.url = url_join(settings.site_url, path);
  req.headers = {{"User-Agent", user_agent}, {"Cache-Control", "no-cache"}};
  const HttpResponse res = http.get(req, timeout);
  if (res.status < 200 || res.status >= 300) {
    throw HttpStatusError(res.status, "HTTP " + std::to_string(res.status));
  }
  return parse_json(utf8::repair(res.body));
}

}  // namespace

VersionTriple _ver_tuple(const ordered_json& value) {
  std::string s = utf8::trim(text_of(value));
  // Drops the whole run of leading "v"s. Text made of nothing else is erased completely and ends
  // as (0, 0, 0).
  s.erase(0, s.find_first_not_of('v') == std::string::npos ? s.size() : s.find_first_not_of('v'));
  VersionTriple out = {0, 0, 0};
  std::size_t piece = 0;
  std::size_t start = 0;
  while (piece < 3) {
    const std::size_t end = s.find('.', start);
    const std::string part =
        s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::int64_t n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      const std::int64_t digit = c - '0';
      // The test comes before the multiplication so that the signed value cannot overflow; an
      // overlong number stays at the maximum.
      n = n > (std::numeric_limits<std::int64_t>::max() - digit) / 10
              ? std::numeric_limits<std::int64_t>::max()
              : n * 10 + digit;
    }
    out[piece++] = n;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<ordered_json> check_for_update(const Settings& settings, const HttpClient& http,
                                             const std::string& current_version, double timeout) {
  try {
    const ordered_json feed =
        fetch_document(settings, http, UPDATE_PATH, "Tavlin/" + current_version, timeout);
    if (!feed.is_object()) throw std::runtime_error("el documento no es un objeto JSON");
    const auto version = feed.find("version");
    const std::string remote = utf8::trim(version == feed.end() ? "" : text_of(*version));
    if (remote.empty()) return std::nullopt;
    // Arrays compare from the first number on, so 1.10.0 beats 1.9.5, while "1.2.3-beta" equals
    // "1.2.3" and gives no update.
    if (!(_ver_tuple(remote) > _ver_tuple(current_version))) return std::nullopt;
    const auto url = feed.find("url");
    const std::string url_text = url == feed.end() ? "" : text_of(*url);
    ordered_json record = ordered_json::object();
    record["version"] = remote;
    record["url"] = url_text.empty() ? url_join(settings.site_url, FALLBACK_PAGE_PATH) : url_text;
    const auto notes = feed.find("notes");
    record["notes"] = notes == feed.end() ? ordered_json("") : *notes;
    return record;
  } catch (const std::exception& e) {
    log()->debug("Update check sin resultado: {}", e.what());
    return std::nullopt;
  }
}

ordered_json fetch_changelog(const Settings& settings, const HttpClient& http, double timeout) {
  try {
    ordered_json doc = fetch_document(settings, http, CHANGELOG_PATH, "Tavlin-changelog", timeout);
    if (doc.is_object()) {
      const auto releases = doc.find("releases");
      // The chosen value is copied before doc is overwritten, which matters because releases
      // points into doc. A missing member gives null, which the array test below turns down.
      doc = releases == doc.end() ? ordered_json() : *releases;
    }
    if (doc.is_array()) return doc;
  } catch (const std::exception& e) {
    log()->debug("Changelog sin resultado: {}", e.what());
  }
  return ordered_json::array();
}

}  // namespace tavlin
