// The tweet inspector: one public post's author, text, date and counts from X's
// syndication endpoint, plus the routines for syndication post records that the media
// search shares. Called by the bridge's inspector operation and the outcomes job, on
// worker threads (requests block, with back-off).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/settings.h"
#include "net/http_client.h"
#include "platform/clock.h"

namespace tavlin {

// "Mozilla/5.0 …": the User-Agent of every request to X.
extern const char* const BROWSER_USER_AGENT;

// The post id in a post's address on either X web domain (scheme, www, trailing segments
// and a query allowed) or in a text of digits alone; nothing when neither is found.
std::optional<std::string> _extract_tweet_id(const std::string& text, const Settings& settings);

// The tweet statistics record: id, text, author, screen_name, created_at, like_count,
// reply_count. Throws UserError with the message for the user on an invalid input, a
// 404, another status, no connection or an unavailable post; other failures (bad
// UTF-8, bad JSON, a time-out while reading) pass through with their own text.
ordered_json fetch_tweet_stats(const HttpClient& http, const Settings& settings, Clock& clock,
                               const std::string& url_or_id);

// The tweet statistics record of post `id` from the tweet-result endpoint's answer `body`
// (any bytes): fetch_tweet_stats' reading of the answer, with the same failures.
ordered_json _tweet_stats_from_body(const std::string& id, const std::string& body);

// The token that the tweet-result endpoint expects for a post id, as X's embed widget
// computes it: (id / 1e15 × π) in base 36 with every "0" and the "." removed.
std::string _syndication_token(const std::string& id);

// The media of a syndication post object, in order: [{"kind", "url", "poster"}, …].
ordered_json _extract_media(const ordered_json& post);

// "Tue Jun 09 00:26:06 +0000 2026" as epoch seconds; 0.0 for anything else.
double _parse_twitter_date(std::string_view text);

// A short age label ("59s", "5m", "3h", "2d", "52sem") of `epoch` at `now` (both epoch
// seconds); "—" for an epoch of 0.
std::string relative_age(double epoch, double now);

// The current wall-clock time of `clock` as epoch seconds.
double epoch_now(Clock& clock);

// Integer conversion of an X count: numbers (fractions truncated), booleans and texts of
// decimal digits; anything else throws std::invalid_argument.
long long _to_count(const ordered_json& value);

}  // namespace tavlin
