/*
 * Reads an account's posts from X in two ways and gives both the same item shape. The public way
 * downloads a profile page, cuts the JSON out of a script element and lists its posts; the session
 * way makes two GraphQL calls, the first to turn the handle into a user id and the second to ask
 * for that user's media. Both validate the handle before any request, build records through
 * build_item, sort them newest first and cut the list to the limit last. HTTP statuses and
 * failures before the request was sent become UserError messages, while a transport failure after
 * sending passes through unchanged.
 */
#include "x/timeline.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/errors.h"
#include "base/handles.h"
#include "base/utf8.h"
#include "x/html_entities.h"
#include "x/http.h"
#include "x/tweet_inspector.h"
#include "x/x_text.h"

namespace tavlin {
namespace {

constexpr double TIMELINE_TIMEOUT_S = 15.0;
constexpr double GRAPHQL_TIMEOUT_S = 20.0;
// Counted in code points, not bytes, so the cut cannot split a UTF-8 sequence.
constexpr std::size_t ITEM_TEXT_CUT = 200;
constexpr std::size_t ERROR_DETAIL_CUT = 80;
constexpr std::string_view NEXT_DATA_OPEN =
    R"(<script id="__NEXT_DATA__" type="application/json">)";
constexpr std::string_view SCRIPT_CLOSE = "</script>";

// A null or non-object input gives null, so lookups can be chained without tests in between. A
// member that exists with the JSON value null still gives a pointer, which matters where presence
// alone is tested. The pointer leads into the caller's document and is good as long as that
// document lives unchanged.
const ordered_json* member(const ordered_json* obj, const char* key) {
  if (obj == nullptr || !obj->is_object()) return nullptr;
  const auto it = obj->find(key);
  return it == obj->end() ? nullptr : &*it;
}

// Follows the keys one object at a time and stops at the first that is missing; arrays cannot be
// stepped through.
const ordered_json* path(const ordered_json& root, std::initializer_list<const char*> keys) {
  const ordered_json* v = &root;
  for (const char* k : keys) {
    v = member(v, k);
    if (v == nullptr) return nullptr;
  }
  return v;
}

// Values that are not strings read as empty: an id sent as a JSON number counts as missing here.
std::string text_of(const ordered_json* v) {
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// JSON values as a condition reads them: null, false, 0, "" and empty containers are false.
bool truthy(const ordered_json* v) {
  if (v == nullptr) return false;
  switch (v->type()) {
    case ordered_json::value_t::null:
      return false;
    case ordered_json::value_t::boolean:
      return v->get<bool>();
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
      return v->get<double>() != 0.0;
    case ordered_json::value_t::string:
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
      return !v->empty();
    default:
      return false;
  }
}

// Stricter than truthy: the number 1 and the string "true" do not count.
bool is_true(const ordered_json* v) {
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

long long count_or_zero(const ordered_json* v) {
  return v == nullptr || v->is_null() ? 0 : _to_count(*v);
}

// Decoding comes first, so a line break written as "&#10;" also becomes a space and the cut cannot
// fall inside a reference. Trimming before the cut keeps leading blanks from using up the length.
std::string clean_text(const std::string& raw) {
  std::string t = html_unescape(raw);
  std::replace(t.begin(), t.end(), '\n', ' ');
  return _cut_code_points(utf8::trim(t), ITEM_TEXT_CUT);
}

// The fields both sources share, read from the post object that carries them (the page's
// post, or a GraphQL post's `legacy`).
struct ItemSource {
  // Both readers skip a post whose id is empty, so build_item can put it into the URL without a
  // test.
  std::string id;
  std::string author;
  std::string text;
  bool is_retweet = false;
  bool is_reply = false;
};

// Builds the public record from the prepared source fields, the counters in the post and the
// extracted media. The creation time is also handed back through created_ts, because the callers
// sort by it without looking into the record.
ordered_json build_item(const Settings& settings, const ItemSource& src, const ordered_json& post,
                        ordered_json media, double now, double& created_ts) {
  created_ts = _parse_twitter_date(text_of(member(&post, "created_at")));
  long long photos = 0;
  long long videos = 0;
  for (const ordered_json& m : media) {
    const std::string kind = m["kind"].get<std::string>();
    if (kind == "photo") ++photos;
    // A gif is counted as a video. Another kind raises neither counter, yet still makes has_media
    // true.
    if (kind == "video" || kind == "gif") ++videos;
  }
  ordered_json item = ordered_json::object();
  item["id"] = src.id;
  item["url"] = "https://" + settings.x_web_host + "/" + src.author + "/status/" + src.id;
  item["screen_name"] = src.author;
  item["text"] = clean_text(src.text);
  item["created_ts"] = created_ts;
  item["age"] = relative_age(created_ts, now);
  item["like_count"] = count_or_zero(member(&post, "favorite_count"));
  item["retweet_count"] = count_or_zero(member(&post, "retweet_count"));
  item["reply_count"] = count_or_zero(member(&post, "reply_count"));
  item["quote_count"] = count_or_zero(member(&post, "quote_count"));
  item["is_retweet"] = src.is_retweet;
  item["is_reply"] = src.is_reply;
  item["is_quote"] = is_true(member(&post, "is_quote_status"));
  // Read before the list is moved into the record; afterwards media would be empty and the flag
  // false.
  const bool has_media = !media.empty();
  item["media"] = std::move(media);
  item["has_media"] = has_media;
  item["n_photo"] = photos;
  item["n_video"] = videos;
  return item;
}

// Newest first; equal times keep the order in which the posts were found.
ordered_json sorted(std::vector<std::pair<double, ordered_json>>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  ordered_json out = ordered_json::array();
  // Moves the records out, so the caller's vector holds spent values afterwards; both callers
  // return at once.
  for (auto& item : items) out.push_back(std::move(item.second));
  return out;
}

// Keeps at least one item even for a zero or negative limit. It trims from the end, so the list
// must already be sorted for the newest posts to stay.
ordered_json first_items(ordered_json items, int limit) {
  const auto keep = static_cast<std::size_t>(std::max(1, limit));
  if (items.size() > keep) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(keep), items.end());
  }
  return items;
}

// Like std::string::find, but linear in a page made of near-misses (8 MiB of "<").
std::size_t find_text(std::string_view text, std::size_t from, std::string_view needle) {
  const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                              std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  // The position counts from the start of the text, not from the search start, so it can be used
  // directly as an offset into the page.
  return it == text.end() ? std::string::npos : static_cast<std::size_t>(it - text.begin());
}

[[noreturn]] void throw_no_connection(const TransportError& e) {
  throw UserError(std::string("Sin conexión o timeout: ") + e.what());
}

}  // namespace

// Returns the bare handle if it has 1 to 15 ASCII letters, digits or underscores, and throws
// otherwise. The callers put the result into URLs without encoding it, which relies on this
// character set.
std::string _valid_screen_name(const std::string& screen_name) {
  const std::string name = bare_handle(screen_name);
  const bool ok =
      !name.empty() && name.size() <= 15 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
      });
  if (!ok) throw UserError("Cuenta inválida — usá el @ sin espacios (ej: NASA)");
  return name;
}

// Strips the handle through bare_handle but does not validate it; the media fetch below passes a
// name that has already been checked.
std::string media_page_url(const Settings& settings, const std::string& screen_name) {
  return "https://" + settings.x_web_host + "/" + bare_handle(screen_name) + "/media";
}

ordered_json _timeline_items_from_page(const Settings& settings, const std::string& page,
                                       const std::string& name, bool originals_only, double now) {
  // The page is read as UTF-8 with invalid bytes replaced. Both markers are ASCII, which a
  // replacement never creates nor removes, so they are found in the raw bytes and only the
  // script text is repaired: the same result without a second copy of a page of up to 8 MiB.
  const std::size_t open = find_text(page, 0, NEXT_DATA_OPEN);
  // A missing opening marker is carried on as npos, since adding the marker's length to npos would
  // wrap to a small offset. One test of close then covers both markers. With the 51-byte marker at
  // offset 1000 the JSON starts at 1051, and a closing tag at 5051 gives 4000 bytes. A page cut
  // off before its closing tag ends in the same error.
  const std::size_t start = open == std::string::npos ? open : open + NEXT_DATA_OPEN.size();
  const std::size_t close = open == std::string::npos ? open : find_text(page, start, SCRIPT_CLOSE);
  if (close == std::string::npos) {
    throw UserError("Respuesta inesperada de X — el endpoint público pudo haber cambiado");
  }
  const std::string no_tweets =
      "@" + name + " no devolvió tweets — puede ser privada, nueva o sin posts públicos";
  ordered_json data;
  try {
    data = parse_json(utf8::repair(std::string_view(page).substr(start, close - start)));
  } catch (const std::exception&) {
    throw UserError(no_tweets);
  }
  const ordered_json* entries = path(data, {"props", "pageProps", "timeline", "entries"});
  // A missing or non-array list is an error, but an empty array is not: it gives an empty result,
  // as does a list whose entries are all skipped.
  if (entries == nullptr || !entries->is_array()) throw UserError(no_tweets);

  std::vector<std::pair<double, ordered_json>> items;
  for (const ordered_json& entry : *entries) {
    if (text_of(member(&entry, "type")) != "tweet") continue;
    const ordered_json* t = path(entry, {"content", "tweet"});
    if (t == nullptr || !t->is_object()) continue;
    ItemSource src;
    src.id = text_of(member(t, "id_str"));
    if (src.id.empty()) continue;
    src.text = text_of(member(t, "full_text"));
    if (src.text.empty()) src.text = text_of(member(t, "text"));
    // Presence of the member is enough, whatever its value; the "RT @" prefix also marks a retweet
    // when the member is absent.
    src.is_retweet = member(t, "retweeted_status") != nullptr ||
                     text_of(member(t, "full_text")).rfind("RT @", 0) == 0;
    // Tested by value, not by presence, so fields set to null or "" do not make the post a reply.
    src.is_reply = truthy(member(t, "in_reply_to_screen_name")) ||
                   truthy(member(t, "in_reply_to_status_id_str"));
    // Filtered before the caller applies its limit, so retweets and replies do not take up places
    // meant for originals.
    if (originals_only && (src.is_retweet || src.is_reply)) continue;
    src.author = text_of(path(*t, {"user", "screen_name"}));
    if (src.author.empty()) src.author = name;
    double ts = 0;
    // Kept as a separate statement: build_item fills ts, and within a single emplace_back call the
    // order in which the arguments are evaluated would not be fixed.
    ordered_json item = build_item(settings, src, *t, _extract_media(*t), now, ts);
    items.emplace_back(ts, std::move(item));
  }
  return sorted(items);
}

ordered_json fetch_user_timeline(const HttpClient& http, const Settings& settings, Clock& clock,
                                 const std::string& screen_name, int limit, bool originals_only) {
  const std::string name = _valid_screen_name(screen_name);
  HttpRequest request;
  request.url = url_join(settings.x_syndication_url, "/srv/timeline-profile/screen-name/") + name;
  request.headers = {{"User-Agent", BROWSER_USER_AGENT},
                     {"Accept", "text/html,application/json,*/*"},
                     {"Referer", url_join(settings.x_platform_origin, "/")}};
  std::string body;
  try {
    // The retries happen inside this call. With the default three attempts a repeated 429 waits
    // 0.8 s and then 1.6 s, so the handler below sees it after the last attempt.
    body = _http_get(http, request, TIMELINE_TIMEOUT_S, clock);
  } catch (const HttpStatusError& e) {
    if (e.status() == 404) {
      throw UserError("@" + name + " no encontrada — revisá el nombre, o es privada/suspendida");
    }
    if (e.status() == 429) {
      throw UserError("X limitó las consultas por ahora — esperá un momento y reintentá");
    }
    throw UserError("Error HTTP " + std::to_string(e.status()) +
                    " — X puede haber bloqueado la consulta");
  } catch (const TransportError& e) {
    // Once the request has gone out, the "no connection" message would be wrong, so the original
    // exception goes on to the caller.
    if (e.sent()) throw;
    throw_no_connection(e);
  }
  return first_items(
      _timeline_items_from_page(settings, body, name, originals_only, epoch_now(clock)), limit);
}

// Encodes byte by byte, so a multi-byte character becomes several escapes: "ñ" turns into
// "%C3%B1", and a space into "%20" rather than "+". The slash is left as it is.
std::string _percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == '-' || c == '~' || c == '/';
    if (keep) {
      out += c;
    } else {
      // Plain char may be signed; without the cast a byte above 0x7F could give a negative table
      // index.
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

// Both objects travel as JSON text inside the query string; {"screen_name":"NASA"} is sent as
// %7B%22screen_name%22%3A%22NASA%22%7D.
std::string _graphql_query(const ordered_json& variables, const ordered_json& features) {
  return "variables=" + _percent_encode(to_compact_ascii(variables)) +
         "&features=" + _percent_encode(to_compact_ascii(features));
}

// Collects the objects typed "Tweet" that have a legacy member, in document order with an outer
// post before those nested in it. The pointers lead into value, so it must outlive the result.
std::vector<const ordered_json*> _walk(const ordered_json& value) {
  std::vector<const ordered_json*> found;
  // An explicit stack: the walk's depth is the answer's, which comes from outside.
  std::vector<const ordered_json*> stack = {&value};
  while (!stack.empty()) {
    const ordered_json* v = stack.back();
    stack.pop_back();
    if (v->is_object()) {
      if (text_of(member(v, "__typename")) == "Tweet" && member(v, "legacy") != nullptr) {
        found.push_back(v);
      }
      // The stack gives back the last push first. Reversing just the part added here makes members
      // come out in document order: over x, the members a and b become x, b, a, and a is taken
      // next. A matched post is opened too, so posts nested inside it are found.
      const std::size_t mark = stack.size();
      for (const auto& item : v->items()) stack.push_back(&item.value());
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    } else if (v->is_array()) {
      for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
    }
  }
  return found;
}

ordered_json _media_items_from_answer(const Settings& settings, const ordered_json& answer,
                                      const std::string& name, double now) {
  const ordered_json* data = member(&answer, "data");
  const ordered_json* errors = member(&answer, "errors");
  // Errors are fatal when no usable data came with them; an answer with both is read for what it
  // holds.
  if (truthy(errors) && !truthy(data)) {
    std::string detail;
    // truthy has already ruled out an empty array, so front() has an element to return.
    if (errors->is_array()) detail = text_of(member(&errors->front(), "message"));
    if (detail.empty()) detail = "feature-flags";
    throw UserError("La API interna de X cambió (" + _cut_code_points(detail, ERROR_DETAIL_CUT) +
                    "). Usá el botón «Abrir media».");
  }
  const ordered_json& root = truthy(data) ? *data : answer;

  // A named object, because the references below may bind to it and must stay valid through the
  // loop.
  const ordered_json empty = ordered_json::object();
  std::unordered_set<std::string> kept;
  std::vector<std::pair<double, ordered_json>> items;
  for (const ordered_json* post : _walk(root)) {
    const ordered_json* legacy_member = member(post, "legacy");
    const ordered_json& legacy =
        legacy_member != nullptr && legacy_member->is_object() ? *legacy_member : empty;
    ItemSource src;
    src.id = text_of(member(&legacy, "id_str"));
    if (src.id.empty()) src.id = text_of(member(post, "rest_id"));
    // The first copy with media wins; later posts with the same id are dropped.
    if (src.id.empty() || kept.count(src.id) != 0) continue;
    ordered_json media = _extract_media(legacy);
    // A copy without media does not claim the id: a later copy with media may still come.
    if (media.empty()) continue;
    kept.insert(src.id);
    const ordered_json* user = path(*post, {"core", "user_results", "result"});
    // The author's handle is looked for in the user's core object, then in its legacy object, and
    // at last falls back to the requested name.
    src.author = text_of(path(user != nullptr ? *user : empty, {"core", "screen_name"}));
    if (src.author.empty()) {
      src.author = text_of(path(user != nullptr ? *user : empty, {"legacy", "screen_name"}));
    }
    if (src.author.empty()) src.author = name;
    src.text = text_of(member(&legacy, "full_text"));
    src.is_retweet = member(post, "retweeted_status_result") != nullptr ||
                     member(&legacy, "retweeted_status") != nullptr;
    src.is_reply = truthy(member(&legacy, "in_reply_to_status_id_str"));
    double ts = 0;
    ordered_json item = build_item(settings, src, legacy, std::move(media), now, ts);
    items.emplace_back(ts, std::move(item));
  }
  // Unlike the page reader, this one treats an empty result as an error, so its caller gets at
  // least one item or an exception.
  if (items.empty()) {
    throw UserError("@" + name +
                    " no devolvió media con tu sesión (¿sin fotos/videos recientes?).");
  }
  return sorted(items);
}

ordered_json fetch_user_media_authed(const HttpClient& http, const Settings& settings, Clock& clock,
                                     const std::string& screen_name, const std::string& auth_token,
                                     const std::string& ct0, int limit) {
  const std::string name = _valid_screen_name(screen_name);
  const std::string token = utf8::trim(auth_token);
  const std::string csrf = utf8::trim(ct0);
  // Checked after trimming and before any request, so cookies made of blanks are refused without
  // touching the network.
  if (token.empty() || csrf.empty()) {
    throw UserError(
        "Faltan las cookies de sesión (auth_token y ct0). Pegalas en «Avanzado (NSFW)».");
  }
  const std::string& bearer = settings.x_web_bearer;
  // One header set serves both calls. The ct0 value goes out twice, as the x-csrf-token header and
  // inside the cookie, and the bearer prefix is added when the setting lacks it.
  const HttpHeaders headers = {
      {"Authorization", bearer.rfind("Bearer ", 0) == 0 ? bearer : "Bearer " + bearer},
      {"x-csrf-token", csrf},
      {"Cookie", "auth_token=" + token + "; ct0=" + csrf},
      {"x-twitter-active-user", "yes"},
      {"x-twitter-auth-type", "OAuth2Session"},
      {"x-twitter-client-language", "en"},
      {"Accept", "*/*"},
      {"User-Agent", BROWSER_USER_AGENT},
      {"Referer", media_page_url(settings, name)},
  };

  // Runs one GraphQL GET and returns the parsed answer, turning HTTP statuses into messages for
  // the user. It captures locals by reference, so it must not outlive this function.
  auto call = [&](const std::string& operation, const ordered_json& variables,
                  const std::string& features) {
    HttpRequest request;
    request.url = url_join(settings.x_web_url, "/i/api/graphql/") + operation + "?" +
                  _graphql_query(variables, parse_json(features));
    request.headers = headers;
    std::string body;
    try {
      body = _http_get(http, request, GRAPHQL_TIMEOUT_S, clock);
    } catch (const HttpStatusError& e) {
      switch (e.status()) {
        case 401:
        case 403:
          throw UserError(
              "X rechazó la sesión — las cookies caducaron o son inválidas. Volvé a copiar "
              "auth_token y ct0 desde " +
              settings.x_web_host + ".");
        case 429:
          throw UserError("X limitó las consultas por ahora — esperá unos minutos.");
        case 404:
          throw UserError(
              "Endpoint interno de X cambió (404). Usá el botón «Abrir media» por ahora.");
        default:
          throw UserError("Error HTTP " + std::to_string(e.status()) + " de la API de X.");
      }
    } catch (const TransportError& e) {
      if (e.sent()) throw;
      throw_no_connection(e);
    }
    return parse_json(utf8::repair(body));
  };

  ordered_json user_vars = ordered_json::object();
  user_vars["screen_name"] = name;
  const ordered_json user =
      call(settings.x_qid_user + "/UserByScreenName", user_vars, settings.x_features_user);
  const ordered_json* rest_id = path(user, {"data", "user", "result", "rest_id"});
  // Refuses a missing id as well as null, "" and 0, before the second request is built from it.
  if (!truthy(rest_id)) {
    throw UserError("No pude resolver @" + name +
                    " con la sesión (¿cuenta bloqueada o suspendida?).");
  }

  ordered_json media_vars = ordered_json::object();
  media_vars["userId"] = *rest_id;
  // Asks for at least 20 even when fewer are wanted, since posts without media and repeated ids
  // are dropped later. A limit of 5 requests 20 and first_items trims the rest; a limit of 50
  // requests 50.
  media_vars["count"] = std::max(20, limit);
  media_vars["includePromotedContent"] = false;
  media_vars["withClientEventToken"] = false;
  media_vars["withBirdwatchNotes"] = false;
  media_vars["withVoice"] = true;
  media_vars["withV2Timeline"] = true;
  const ordered_json answer =
      call(settings.x_qid_media + "/UserMedia", media_vars, settings.x_features_media);
  return first_items(_media_items_from_answer(settings, answer, name, epoch_now(clock)), limit);
}

}  // namespace tavlin
