// The media search's reads of X: an account's recent posts from the public syndication
// timeline page, its media tab through X's web GraphQL interface with the user's own
// session cookies, and the media tab's address. Called by the bridge's media-search
// operations on their call thread. The cookies are arguments only: never kept or logged.
#pragma once

#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/settings.h"
#include "net/http_client.h"
#include "platform/clock.h"

namespace tavlin {

// The account name without surrounding white space and leading "@"; throws UserError
// unless 1 to 15 of A–Z, a–z, 0–9 and "_" remain.
std::string _valid_screen_name(const std::string& screen_name);

// Timeline items (id, url, screen_name, text, created_ts, age, counts, is_retweet,
// is_reply, is_quote, media, has_media, n_photo, n_video), newest first, at most
// max(1, limit). Throws UserError with the message for the user.
ordered_json fetch_user_timeline(const HttpClient& http, const Settings& settings, Clock& clock,
                                 const std::string& screen_name, int limit = 20,
                                 bool originals_only = false);

// The same items for the posts with media of the account's media tab; never empty.
ordered_json fetch_user_media_authed(const HttpClient& http, const Settings& settings, Clock& clock,
                                     const std::string& screen_name, const std::string& auth_token,
                                     const std::string& ct0, int limit = 20);

// "https://<X web host>/<name>/media" with white space and leading "@" removed; no check.
std::string media_page_url(const Settings& settings, const std::string& screen_name);

// The pieces below are the fetchers' steps, open for tests and benchmarks.

// The items of a timeline page (HTML text, any bytes), filtered and sorted but not cut.
ordered_json _timeline_items_from_page(const Settings& settings, const std::string& page,
                                       const std::string& name, bool originals_only, double now);

// The post objects of a GraphQL answer, depth first in document order.
std::vector<const ordered_json*> _walk(const ordered_json& value);

// The items of a UserMedia answer (errors checked, posts collected, de-duplicated,
// sorted, not cut); throws UserError as fetch_user_media_authed does.
ordered_json _media_items_from_answer(const Settings& settings, const ordered_json& answer,
                                      const std::string& name, double now);

// "variables=…&features=…" with both objects in the compact ASCII JSON form, percent-encoded.
std::string _graphql_query(const ordered_json& variables, const ordered_json& features);

// Percent-encoding of everything but ASCII letters, digits and "_.-~/".
std::string _percent_encode(std::string_view text);

}  // namespace tavlin
