// The bridge's statistics, growth and check operations: the series the statistics screen
// draws, the CSV of the send rows, the promoted posts with their engagement readings, the
// sound tests of the settings, the editor's template check and the window guard's probe.
// Each answers a record with "ok" first; none fails the page's call.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <span>
#include <string>

#include "base/logging.h"
#include "base/utf8.h"
#include "bridge/api.h"
#include "bridge/records.h"
#include "bridge/save_dialog.h"
#include "engine/compose.h"
#include "engine/footer.h"
#include "engine/window_guard.h"
#include "platform/window_title.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/outcomes_job.h"
#include "stores/stats_store.h"

namespace tavlin {

namespace {

constexpr std::size_t X_LIMIT = 280;
constexpr double PROBE_MAX_DELAY_S = 10;
constexpr std::int64_t GROWTH_MAX_POSTS = 1000;
constexpr const char* NO_STORE = "Estadísticas no disponibles";
constexpr const char* NO_GROWTH = "Datos de crecimiento no disponibles";
constexpr const char* NO_SOUND = "Sonido no disponible";
constexpr const char* NO_TITLE = "No se pudo leer la ventana activa";
constexpr const char* CSV_NAME = "tavlin-envios.csv";
constexpr std::string_view CSV_HEADER = "fecha,perfil";
constexpr const char* CSV_FILTER = "CSV (*.csv)";

logging::Logger log() {
  return logging::get("webapi");
}

// An integer argument bounded to [lo, hi]; absent or null gives `fallback`.
std::int64_t bounded(const Args& a, std::size_t i, std::int64_t fallback, std::int64_t lo,
                     std::int64_t hi) {
  if (a.at(i).is_null()) return fallback;
  return std::clamp(a.index(i), lo, hi);
}

// A volume argument: a number in [0, 1]; absent or null leaves the configured one.
std::optional<double> volume_arg(const Args& a, std::size_t i) {
  const ordered_json& v = a.at(i);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) throw BadArguments("el volumen debe ser un número");
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw BadArguments("el volumen debe ser un número");
  return std::clamp(d, 0.0, 1.0);
}

std::int64_t epoch_seconds(Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
}

ordered_json reading_record(const OutcomeReading& r) {
  ordered_json o = ordered_json::object();
  o["checked_at"] = r.checked_at;
  o["likes"] = r.likes ? ordered_json(*r.likes) : ordered_json(nullptr);
  o["replies"] = r.replies ? ordered_json(*r.replies) : ordered_json(nullptr);
  return o;
}

// The stores when they are open; null otherwise.
StatsStore* open_stats(const Api& api) {
  const auto& s = api.parts().stats_store;
  return s && s->is_open() ? s.get() : nullptr;
}

GrowthStore* open_growth(const Api& api) {
  const auto& g = api.parts().growth_store;
  return g && g->is_open() ? g.get() : nullptr;
}

// stats_daily(days = 30) -> {"ok", "days": [{"date", "n"}, ...] oldest first, "max", "total"}
ordered_json stats_daily(Api& api, const Args& a) {
  StatsStore* s = open_stats(api);
  if (!s) return failure_record(NO_STORE);
  const auto days = bounded(a, 0, 30, 1, STATS_MAX_DAYS);
  ordered_json list = ordered_json::array();
  std::int64_t max = 0;
  std::int64_t total = 0;
  for (const auto& d : s->daily_counts(days)) {
    list.push_back(ordered_json{{"date", d.date}, {"n", d.n}});
    max = std::max(max, d.n);
    total += d.n;
  }
  ordered_json r = ok_record();
  r["days"] = std::move(list);
  r["max"] = max;
  r["total"] = total;
  return r;
}

// stats_hours(days = 30) -> {"ok", "hours": [24 counts, index = local hour], "max", "total"}
ordered_json stats_hours(Api& api, const Args& a) {
  StatsStore* s = open_stats(api);
  if (!s) return failure_record(NO_STORE);
  const auto hours = s->hour_histogram(bounded(a, 0, 30, 1, STATS_MAX_DAYS));
  ordered_json r = ok_record();
  r["hours"] = hours;
  r["max"] = *std::max_element(hours.begin(), hours.end());
  std::int64_t total = 0;
  for (const auto n : hours) total += n;
  r["total"] = total;
  return r;
}

// stats_profiles(days = 30) -> {"ok", "profiles": [{"profile", "n"}, ...] most first, "total"}
ordered_json stats_profiles(Api& api, const Args& a) {
  StatsStore* s = open_stats(api);
  if (!s) return failure_record(NO_STORE);
  ordered_json list = ordered_json::array();
  std::int64_t total = 0;
  for (const auto& p : s->per_profile(bounded(a, 0, 30, 1, STATS_MAX_DAYS))) {
    list.push_back(ordered_json{{"profile", p.profile}, {"n", p.n}});
    total += p.n;
  }
  ordered_json r = ok_record();
  r["profiles"] = std::move(list);
  r["total"] = total;
  return r;
}

// stats_totals() -> {"ok", "today", "week", "prev_week", "all_time", "delta" (week -
// prev_week), "delta_pct" (whole percent against prev_week; null when prev_week is 0)}
ordered_json stats_totals(Api& api, const Args&) {
  StatsStore* s = open_stats(api);
  if (!s) return failure_record(NO_STORE);
  const StatsTotals t = s->totals();
  ordered_json r = ok_record();
  r["today"] = t.today;
  r["week"] = t.week;
  r["prev_week"] = t.prev_week;
  r["all_time"] = t.all_time;
  r["delta"] = t.week - t.prev_week;
  r["delta_pct"] = t.prev_week > 0 ? ordered_json(static_cast<std::int64_t>(std::llround(
                                         100.0 * static_cast<double>(t.week - t.prev_week) /
                                         static_cast<double>(t.prev_week))))
                                   : ordered_json(nullptr);
  return r;
}

// stats_streak(goal) -> {"ok", "streak" (days), "today" (sends today, the progress toward
// the goal)}; the goal is a number or a text holding an integer, anything else counts as 0.
ordered_json stats_streak(Api& api, const Args& a) {
  StatsStore* s = open_stats(api);
  if (!s) return failure_record(NO_STORE);
  ordered_json r = ok_record();
  r["streak"] = s->streak(a.at(0));
  const auto today = s->daily_counts(1);  // one day: no count over the whole file
  r["today"] = today.empty() ? 0 : today.back().n;
  return r;
}

// stats_export(days = 365) -> the send rows as CSV (UTF-8, the header "fecha,perfil",
// one line per send oldest first, CRLF line ends, fields quoted where CSV needs it).
// With a window the save dialog asks where: {"ok", "rows" (header excluded), "path"}, or
// {"ok": false, "cancel": true}. Without one (the page in a browser) the text comes back
// for the browser to save: {"ok", "rows", "name" (the file name to offer), "csv"}.
ordered_json stats_export(Api& api, const Args& a) {
  StatsStore* s = open_stats(api);
  if (!s) return failure_record(NO_STORE);
  std::string csv = std::string(CSV_HEADER) + "\r\n";
  std::size_t rows = 0;
  // A failed read leaves the header alone, as for a store that answers no rows.
  s->export_csv(bounded(a, 0, 365, 1, STATS_MAX_DAYS), csv, rows);
  ordered_json r = ok_record();
  if (const auto w = api.window()) {
    const auto path = save_through_dialog(w, "Exportar estadísticas", CSV_NAME, CSV_FILTER, csv);
    if (!path) return cancel_record();
    log()->info("Estadísticas exportadas a {}", path->string());
    r["rows"] = rows;
    r["path"] = path->string();
    return r;
  }
  r["rows"] = rows;
  r["name"] = CSV_NAME;
  r["csv"] = std::move(csv);
  return r;
}

// growth_posts(days = 30, limit = 200) -> {"ok", "posts": [{"tweet_id", "url", "sent_at",
// "readings": {"1h", "6h", "24h": {"checked_at", "likes", "replies"} or null},
// "handle", "text" (the post's author and the start of its text, each null while nothing
// read tells it), "latest_at" (the latest reading's time, or null)}, ...]}: one entry per post (its
// latest send), the latest reading first, posts without readings last (newest send first).
// A milestone holds the first reading taken at or after it, before the next milestone.
ordered_json growth_posts(Api& api, const Args& a) {
  GrowthStore* g = open_growth(api);
  if (!g) return failure_record(NO_GROWTH);
  const auto days = bounded(a, 0, 30, 1, STATS_MAX_DAYS);
  const auto limit = bounded(a, 1, 200, 1, GROWTH_MAX_POSTS);
  const auto since = static_cast<double>(epoch_seconds(*api.parts().clock) - days * 86400);
  struct Post {
    ordered_json record;
    std::optional<std::int64_t> latest;
    std::int64_t sent_at;
  };
  std::vector<Post> posts;
  static constexpr std::array<const char*, 3> LABELS = {"1h", "6h", "24h"};
  for (const auto& [act, readings, about] : g->post_overviews(since, limit)) {
    ordered_json slots = ordered_json::object();
    for (std::size_t m = 0; m < MILESTONES_S.size(); ++m) {
      const std::int64_t from = act.ts + MILESTONES_S[m];
      const bool last = m + 1 == MILESTONES_S.size();
      const std::int64_t to = last ? 0 : act.ts + MILESTONES_S[m + 1];
      ordered_json slot = nullptr;
      for (const auto& rd : readings) {
        if (rd.checked_at >= from && (last || rd.checked_at < to)) {
          slot = reading_record(rd);
          break;
        }
      }
      slots[LABELS[m]] = std::move(slot);
    }
    ordered_json p = ordered_json::object();
    p["tweet_id"] = act.tweet_id;
    p["url"] = api.settings().x_web_url + "/i/status/" + act.tweet_id;
    p["sent_at"] = act.ts;
    p["readings"] = std::move(slots);
    p["handle"] = about.handle.empty() ? ordered_json(nullptr) : ordered_json(about.handle);
    p["text"] = about.text.empty() ? ordered_json(nullptr) : ordered_json(about.text);
    std::optional<std::int64_t> latest;
    if (!readings.empty()) latest = readings.back().checked_at;
    p["latest_at"] = latest ? ordered_json(*latest) : ordered_json(nullptr);
    posts.push_back({std::move(p), latest, act.ts});
  }
  std::stable_sort(posts.begin(), posts.end(), [](const Post& x, const Post& y) {
    if (x.latest.has_value() != y.latest.has_value()) return x.latest.has_value();
    if (x.latest && *x.latest != *y.latest) return *x.latest > *y.latest;
    return x.sent_at > y.sent_at;
  });
  ordered_json list = ordered_json::array();
  for (auto& p : posts) list.push_back(std::move(p.record));
  ordered_json r = ok_record();
  r["posts"] = std::move(list);
  return r;
}

// sound_test_beep(frequency = 800, duration_ms = 200, volume = configured) -> {"ok"}:
// the beep plays in the background, even with the sound turned off.
ordered_json sound_test_beep(Api& api, const Args& a) {
  if (!api.parts().sm) return failure_record(NO_SOUND);
  api.parts().sm->test_beep(bounded(a, 0, 800, 37, 32767), bounded(a, 1, 200, 1, 5000),
                            volume_arg(a, 2));
  return ok_record();
}

// sound_test_wav(path, volume = configured) -> {"ok"}; an empty path plays nothing, a path
// that names no file answers ok false.
ordered_json sound_test_wav(Api& api, const Args& a) {
  if (!api.parts().sm) return failure_record(NO_SOUND);
  const std::string path = a.text(0);
  std::error_code ec;
  if (!path.empty() && !std::filesystem::is_regular_file(path, ec)) {
    return failure_record("No se encontró el archivo WAV: " + path);
  }
  api.parts().sm->test_wav(path, volume_arg(a, 1));
  return ok_record();
}

// template_check(text) -> {"ok", "issues": [messages, in the order found], "longest" (the
// longest variant of the template, placeholders as written), "message" (that variant as
// the next send would put it out at its longest: the active link, the next count, the
// widest emoji of the pool, the footer's longest lines when the footer is on), "length"
// (the message's length as X counts it), "text_length" (the same message's length without the
// footer, so that the footer's share is length - text_length), "limit" (280), "over" (length
// above the limit), "unknown" (the placeholder-shaped words that name no placeholder and
// would go out as typed, braces included)}
ordered_json template_check(Api& api, const Args& a) {
  const std::string text = utf8::repair(a.text(0));
  const std::string longest = resolve_spintax_longest(api.settings(), text);
  const auto c = api.parts().pm->config();
  const std::string link = next_link(*c);
  std::vector<std::string> pool = c->emoji_pool;
  if (pool.empty()) pool.assign(EMOJI_POOL.begin(), EMOJI_POOL.end());
  const auto widest = std::max_element(pool.begin(), pool.end(), [&](const auto& x, const auto& y) {
    return tco_len(api.settings(), x) < tco_len(api.settings(), y);
  });
  std::mt19937_64 rng(0);  // with one emoji and a fixed clock reading nothing is left to chance
  std::string message =
      resolve_placeholders(*api.parts().clock, rng, longest, link, next_counter(*c),
                           std::span<const std::string>(&*widest, 1));
  const std::size_t text_length = tco_len(api.settings(), message);
  message = apply_longest_watermark(api.settings(), *c, message, link);
  const std::size_t length = tco_len(api.settings(), message);
  ordered_json r = ok_record();
  r["issues"] = texts(spintax_issues(text));
  r["longest"] = longest;
  r["message"] = message;
  r["length"] = length;
  r["text_length"] = std::min(text_length, length);
  r["limit"] = X_LIMIT;
  r["over"] = length > X_LIMIT;
  r["unknown"] = texts(unknown_placeholders(text));
  return r;
}

// window_guard_probe(delay_s = 3) -> {"ok", "title" (the window in front after the delay,
// bounded to 0-10 s on the calling thread), "accepted" (whether the keywords find it),
// "guard_enabled", "default_keywords" (no own keywords: the default list applies),
// "keywords" (the list applied)}; an unreadable title answers ok false.
ordered_json window_guard_probe(Api& api, const Args& a) {
  const ordered_json& d = a.at(0);
  double delay = 3;
  if (!d.is_null()) {
    if (!d.is_number() || !std::isfinite(d.get<double>())) {
      throw BadArguments("window_guard_probe: el argumento 1 debe ser un número");
    }
    delay = std::clamp(d.get<double>(), 0.0, PROBE_MAX_DELAY_S);
  }
  if (delay > 0) api.parts().clock->sleep_for(delay);
  const std::optional<std::string> title =
      api.parts().window_title ? api.parts().window_title->foreground_title() : std::nullopt;
  if (!title) return failure_record(NO_TITLE);
  const auto c = api.parts().pm->config();
  const bool own = !c->window_guard_keywords.empty();
  const std::vector<std::string> keywords = window_keywords(api.settings(), *c);
  const bool accepted = title_accepted(*title, keywords);
  ordered_json r = ok_record();
  r["title"] = utf8::repair(*title);
  r["accepted"] = accepted;
  r["guard_enabled"] = c->window_guard_enabled;
  r["default_keywords"] = !own;
  r["keywords"] = texts(keywords);
  return r;
}

}  // namespace

void register_stats_operations(OperationTable& table) {
  table.add("stats_daily", 0, 1, stats_daily, OnFailure::answer);
  table.add("stats_hours", 0, 1, stats_hours, OnFailure::answer);
  table.add("stats_profiles", 0, 1, stats_profiles, OnFailure::answer);
  table.add("stats_totals", 0, 0, stats_totals, OnFailure::answer);
  table.add("stats_streak", 0, 1, stats_streak, OnFailure::answer);
  table.add("stats_export", 0, 1, stats_export, OnFailure::answer);
  table.add("growth_posts", 0, 2, growth_posts, OnFailure::answer);
  table.add("sound_test_beep", 0, 3, sound_test_beep, OnFailure::answer);
  table.add("sound_test_wav", 0, 2, sound_test_wav, OnFailure::answer);
  table.add("template_check", 0, 1, template_check, OnFailure::answer);
  table.add("window_guard_probe", 0, 1, window_guard_probe, OnFailure::answer);
}

}  // namespace tavlin
