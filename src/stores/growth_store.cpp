/*
 * Keeps a SQLite record of actions on posts and of the counts read for those posts later, and
 * joins the two by tweet_id. The recording methods write one row each; post_overviews() takes the
 * recent actions, reduces them to one per post, and adds each post's readings and a summary with
 * handle and text. The database is opened in the constructor, and the methods that use it return
 * at once when it is not open. Query errors are logged instead of thrown, so an empty list can
 * mean failure as well as no data.
 */
#include "stores/growth_store.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/logging.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "stores/epoch.h"

namespace tavlin {

namespace {

logging::Logger log() {
  return logging::get("growth_store");
}

// IF NOT EXISTS lets this run on a file that already has the tables, but it also leaves them as
// they are: a column added here does not reach an existing table. In outcomes the key is post plus
// second, so a post has at most one reading per second.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS actions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ts INTEGER NOT NULL,
  action_type TEXT NOT NULL DEFAULT 'dm_rtxrt',
  target_handle TEXT,
  tweet_id TEXT,
  target_url TEXT,
  text_sent TEXT,
  source TEXT NOT NULL DEFAULT 'hotkey'
);
CREATE INDEX IF NOT EXISTS idx_actions_ts ON actions(ts);
CREATE INDEX IF NOT EXISTS idx_actions_tweet ON actions(tweet_id);
-- A post's latest send without reading all its sends (the handle from its address).
CREATE INDEX IF NOT EXISTS idx_actions_tweet_ts ON actions(tweet_id, ts, id);

CREATE TABLE IF NOT EXISTS outcomes (
  tweet_id TEXT NOT NULL,
  checked_at INTEGER NOT NULL,
  likes INTEGER,
  replies INTEGER,
  views INTEGER,
  raw_json TEXT,
  PRIMARY KEY (tweet_id, checked_at)
);
CREATE INDEX IF NOT EXISTS idx_outcomes_tweet ON outcomes(tweet_id);

CREATE TABLE IF NOT EXISTS interactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  handle TEXT NOT NULL,
  direction TEXT NOT NULL,
  kind TEXT,
  ts INTEGER NOT NULL,
  returned INTEGER NOT NULL DEFAULT 0,
  returned_ts INTEGER,
  note TEXT
);
CREATE INDEX IF NOT EXISTS idx_interactions_handle ON interactions(handle);

CREATE TABLE IF NOT EXISTS own_posts (
  tweet_id TEXT PRIMARY KEY,
  published_ts INTEGER NOT NULL,
  last_counts_json TEXT,
  baseline_rate REAL,
  momentum_alerted INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS drafts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  created_ts INTEGER NOT NULL,
  target_tweet_id TEXT,
  text TEXT NOT NULL,
  score REAL,
  score_detail_json TEXT,
  status TEXT NOT NULL DEFAULT 'pending'
);
)sql";

std::optional<sqlite::Database> open_database(const std::filesystem::path& path,
                                              std::chrono::milliseconds busy_timeout) {
  try {
    return sqlite::open_store_database(path, SCHEMA, busy_timeout);
  } catch (const std::exception& e) {
    log()->error("GrowthStore no disponible ({}) — datos del pivote deshabilitados", e.what());
    return std::nullopt;
  }
}

// The first `limit` characters of the text; invalid bytes become U+FFFD first, so the
// cut never falls inside a character and the column holds valid UTF-8.
std::string first_chars(std::string_view text, std::size_t limit) {
  std::string valid = utf8::repair(text);
  std::size_t end = 0;
  // utf8::next moves `end` past one character, so the limit counts characters, not bytes: the
  // first three of "año nuevo" take 4 bytes.
  for (std::size_t n = 0; n < limit && end < valid.size(); ++n) utf8::next(valid, end);
  valid.resize(end);
  return valid;
}

// `name` when it can be an X handle (1 to 15 letters, digits or "_"), else empty: a reading
// that says "?" or an address that holds something else tells no handle.
std::string plain_handle(std::string_view name) {
  const bool plain = !name.empty() && name.size() <= 15 &&
                     std::all_of(name.begin(), name.end(), [](unsigned char c) {
                       // The test against 0x80 keeps isalnum to ASCII whatever the locale; the
                       // parameter is unsigned because isalnum is undefined for negative values
                       // other than EOF.
                       return (c < 0x80 && std::isalnum(c) != 0) || c == '_';
                     });
  return plain ? std::string(name) : std::string{};
}

// The handle in a post address ".../<handle>/status/<id>", empty when there is none (the
// "i" of x.com/i/status/<id> names no one).
std::string handle_of_url(std::string_view url) {
  const auto at = url.find("/status/");
  // With `at` at 0 there is no room for a handle, and at - 1 below would wrap.
  if (at == std::string_view::npos || at == 0) return {};
  const auto slash = url.rfind('/', at - 1);
  if (slash == std::string_view::npos) return {};
  // What lies between the marker and the last slash before it: ".../abc/status/9" gives "abc".
  const std::string_view handle = url.substr(slash + 1, at - slash - 1);
  return handle == "i" ? std::string{} : plain_handle(handle);
}

// A missing member and one of another type, such as null or a number, both read as empty text.
std::string text_member_of(const ordered_json& raw, const char* key) {
  const auto it = raw.find(key);
  return it != raw.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// The limit counts actions, not posts. Rows with a NULL or empty id are left out, since they point
// to no post.
constexpr const char* RECENT_ACTIONS_SQL =
    "SELECT id, ts, tweet_id FROM actions "
    "WHERE tweet_id IS NOT NULL AND tweet_id != '' AND ts >= ?1 "
    "ORDER BY ts DESC LIMIT ?2";
constexpr const char* READINGS_SQL =
    "SELECT checked_at, likes, replies, views FROM outcomes "
    "WHERE tweet_id = ?1 ORDER BY checked_at ASC";

// The statement serves one post after another, so it is reset before binding: SQLite refuses new
// values on a statement that is still being stepped. Readings come oldest first.
std::vector<OutcomeReading> readings_of(sqlite::Statement& stmt, const std::string& tweet_id) {
  stmt.reset();
  stmt.bind(1, utf8::repair(tweet_id));
  std::vector<OutcomeReading> out;
  while (stmt.step()) {
    out.push_back(
        {stmt.int64(0), stmt.optional_int64(1), stmt.optional_int64(2), stmt.optional_int64(3)});
  }
  return out;
}

// A post's summary from its readings, or else from the address of its latest send.
class SummaryReader {
 public:
  // Both queries are compiled once here and rebound in of() for each post. Readings come newest
  // first, so the freshest usable handle and text win.
  explicit SummaryReader(sqlite::Database& db)
      : readings_(
            db.prepare("SELECT raw_json FROM outcomes WHERE tweet_id = ?1 AND raw_json IS NOT NULL "
                       "ORDER BY checked_at DESC")),
        sends_(db.prepare(
            "SELECT target_url FROM actions WHERE tweet_id = ?1 AND target_url IS NOT NULL "
            "ORDER BY ts DESC, id DESC LIMIT 1")) {}

  PostSummary of(const std::string& tweet_id) {
    const std::string id = utf8::repair(tweet_id);
    PostSummary out;
    readings_.reset();
    readings_.bind(1, id);
    // Stops as soon as both are known; the handle and the text may come from different readings.
    while ((out.handle.empty() || out.text.empty()) && readings_.step()) {
      // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so
      // that row is skipped.
      const ordered_json raw = ordered_json::parse(readings_.text_view(0), nullptr, false);
      if (!raw.is_object()) continue;
      if (out.handle.empty()) out.handle = plain_handle(text_member_of(raw, "screen_name"));
      if (out.text.empty()) out.text = first_chars(text_member_of(raw, "text"), SUMMARY_TEXT_CHARS);
    }
    if (out.handle.empty()) {
      sends_.reset();
      sends_.bind(1, id);
      if (sends_.step()) out.handle = handle_of_url(sends_.text(0));
    }
    return out;
  }

 private:
  sqlite::Statement readings_;
  sqlite::Statement sends_;
};

}  // namespace

std::filesystem::path GrowthStore::default_path() {
  return get_appdata_dir() / "tavlin.db";
}

GrowthStore::GrowthStore(std::shared_ptr<Clock> clock, std::filesystem::path path,
                         std::chrono::milliseconds busy_timeout)
    : clock_(std::move(clock)), conn_(open_database(path, busy_timeout)) {}

// Adds one row, stamped with the clock's current second when the action brings no time of its own.
// A failed insert is logged and not retried, so that action is missing from the store.
void GrowthStore::record_action(const GrowthAction& action) {
  if (!conn_.is_open()) return;
  try {
    conn_.use([&](sqlite::Database& db) {
      db.prepare(
            "INSERT INTO actions (ts, action_type, target_handle, tweet_id, target_url, "
            "text_sent, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
          .bind_all(stamp_or_now(action.ts, *clock_), utf8::repair(action.action_type),
                    utf8::repair(action.target_handle), utf8::repair(action.tweet_id),
                    utf8::repair(action.target_url),
                    first_chars(action.text_sent, MAX_TEXT_SENT_CHARS), utf8::repair(action.source))
          .run();
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "GrowthStore.record_action falló", e);
  }
}

std::vector<ActionWithTweet> GrowthStore::recent_actions_with_tweet_id(double since_ts,
                                                                       std::int64_t limit) {
  if (!conn_.is_open()) return {};
  try {
    return conn_.use([&](sqlite::Database& db) {
      auto stmt = db.prepare(RECENT_ACTIONS_SQL);
      // The start is cut to whole seconds and is inclusive: 1000.7 becomes 1000 and matches a row
      // stamped 1000. A value whole_seconds() refuses throws into the catch below and gives an
      // empty list.
      stmt.bind_all(whole_seconds(since_ts), limit);
      std::vector<ActionWithTweet> out;
      while (stmt.step()) out.push_back({stmt.int64(0), stmt.int64(1), stmt.text(2)});
      return out;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "GrowthStore.recent_actions_with_tweet_id falló",
                       e);
    return {};
  }
}

void GrowthStore::record_outcome(const GrowthOutcome& outcome) {
  if (!conn_.is_open() || outcome.tweet_id.empty()) return;
  try {
    conn_.use([&](sqlite::Database& db) {
      std::optional<std::string> raw_json;
      // Strict: a reading that is not valid text cannot be written and fails the call.
      if (outcome.raw) raw_json = outcome.raw->dump(-1, ' ', false);
      // A second reading of the same post in the same second replaces the first instead of failing
      // on the key.
      db.prepare(
            "INSERT OR REPLACE INTO outcomes (tweet_id, checked_at, likes, replies, views, "
            "raw_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
          .bind_all(utf8::repair(outcome.tweet_id), stamp_or_now(outcome.checked_at, *clock_),
                    outcome.likes, outcome.replies, outcome.views, raw_json)
          .run();
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "GrowthStore.record_outcome falló", e);
  }
}

std::vector<PostOverview> GrowthStore::post_overviews(double since_ts, std::int64_t limit) {
  if (!conn_.is_open()) return {};
  try {
    return conn_.use([&](sqlite::Database& db) {
      // One read of the whole list: each statement is compiled once and run for every post,
      // and no other connection writes in between.
      sqlite::Transaction snapshot(db);
      std::vector<PostOverview> out;
      std::set<std::string, std::less<>> seen;
      auto actions = db.prepare(RECENT_ACTIONS_SQL);
      actions.bind_all(whole_seconds(since_ts), limit);
      while (actions.step()) {
        // Rows arrive newest first, so the first one seen for a post is its latest action. Three
        // actions on one post use up three of the limit and give one overview.
        if (seen.contains(actions.text_view(2))) continue;
        seen.emplace(actions.text_view(2));
        out.push_back({.action = {actions.int64(0), actions.int64(1), actions.text(2)}});
      }
      auto readings = db.prepare(READINGS_SQL);
      SummaryReader summaries(db);
      // Details are read only after repeated posts have been dropped, so each post is queried once
      // however many actions it has.
      for (auto& post : out) {
        post.readings = readings_of(readings, post.action.tweet_id);
        post.summary = summaries.of(post.action.tweet_id);
      }
      return out;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "GrowthStore.post_overviews falló", e);
    return {};
  }
}

void GrowthStore::close() {
  conn_.close();
}

}  // namespace tavlin
