// GrowthStore keeps "tavlin.db": every action of the engine with the post it concerns, and
// the engagement readings the outcomes job takes of those posts later. The engine records
// actions, the outcomes job reads them and records outcomes, the bridge closes the store.
// No operation ever throws: a failure is logged and answered with the safe default.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "platform/clock.h"
#include "stores/sqlite.h"

namespace tavlin {

// Longest message kept in `text_sent`, in characters (code points).
inline constexpr std::size_t MAX_TEXT_SENT_CHARS = 2000;

// One action of the engine. Every send is a "dm_rtxrt" started by the "hotkey".
struct GrowthAction {
  std::string action_type = "dm_rtxrt";
  std::string target_handle{};
  std::string tweet_id{};  // the post's numeric id, empty when unknown
  std::string target_url{};
  std::string text_sent{};
  std::string source = "hotkey";
  std::optional<double> ts{};  // seconds since the epoch; now when missing
};

// One reading of a post's engagement.
struct GrowthOutcome {
  std::string tweet_id{};
  std::optional<std::int64_t> likes{};
  std::optional<std::int64_t> replies{};
  std::optional<std::int64_t> views{};
  std::optional<ordered_json> raw{};   // the whole reading, stored as JSON text
  std::optional<double> checked_at{};  // seconds since the epoch; now when missing
};

struct ActionWithTweet {
  std::int64_t id = 0;
  std::int64_t ts = 0;
  std::string tweet_id;
  bool operator==(const ActionWithTweet&) const = default;
};

struct OutcomeReading {
  std::int64_t checked_at = 0;
  std::optional<std::int64_t> likes;
  std::optional<std::int64_t> replies;
  std::optional<std::int64_t> views;
  bool operator==(const OutcomeReading&) const = default;
};

// What the readings and the sends tell of a post: its author's handle (without "@") and the
// start of its text; each empty while nothing tells it.
struct PostSummary {
  std::string handle;
  std::string text;
  bool operator==(const PostSummary&) const = default;
};

// A promoted post: its latest send, its readings (oldest first) and its summary.
struct PostOverview {
  ActionWithTweet action;
  std::vector<OutcomeReading> readings{};
  PostSummary summary{};
};

// Longest start of a post's text a summary carries, in characters (code points).
inline constexpr std::size_t SUMMARY_TEXT_CHARS = 120;

class GrowthStore {
 public:
  // "tavlin.db" in the data folder.
  static std::filesystem::path default_path();

  // Opens (or creates) the database with all its tables. A file that cannot be opened is
  // logged once and the store runs without it: writes are dropped, reads answer empty.
  explicit GrowthStore(std::shared_ptr<Clock> clock, std::filesystem::path path = default_path(),
                       std::chrono::milliseconds busy_timeout = sqlite::STORE_BUSY_TIMEOUT);
  GrowthStore(const GrowthStore&) = delete;
  GrowthStore& operator=(const GrowthStore&) = delete;

  // Adds one action; the message is kept to its first MAX_TEXT_SENT_CHARS characters.
  void record_action(const GrowthAction& action);
  // Actions at or after `since_ts` that name a post, newest first, at most `limit`.
  std::vector<ActionWithTweet> recent_actions_with_tweet_id(double since_ts,
                                                            std::int64_t limit = 200);
  // Adds a reading, replacing one of the same post at the same time. A reading without a
  // post id is dropped.
  void record_outcome(const GrowthOutcome& outcome);
  // Each post named by the actions recent_actions_with_tweet_id(since_ts, limit) answers,
  // once, at its latest of those actions, newest first, with its readings (oldest first) and
  // its summary: the handle and text from its latest reading that holds them (the reading's
  // "screen_name" and "text"); without one, the handle from the address of its latest send
  // (x.com/<handle>/status/<id>). The text keeps its first SUMMARY_TEXT_CHARS characters.
  // Read in one snapshot.
  std::vector<PostOverview> post_overviews(double since_ts, std::int64_t limit);

  // Closes the database; later operations answer their defaults. Safe to repeat.
  void close();
  bool is_open() const { return conn_.is_open(); }

 private:
  std::shared_ptr<Clock> clock_;
  sqlite::SharedConnection conn_;
};

}  // namespace tavlin
