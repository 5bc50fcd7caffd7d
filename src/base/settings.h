// The build settings: X's host names and addresses, the maker's site, the backend and
// the keys. Built-in defaults (public host names and X's public web bearer, empty
// secrets of the maker), overridden by an
// optional "settings.json" beside the program and then by TAVLIN_* environment variables.
// Loaded once by the composition root and handed to whoever needs a value.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavlin {

// The bearer X's own web client sends with every signed-in request: the same for everyone,
// published in X's web page; with it the session cookies sign the media search in.
inline constexpr const char* X_PUBLIC_WEB_BEARER =
    "AAAAAAAAAAAAAAAAAAAAANRILgAAAAAAnNwIzUejRCOuH5E6I8xnZz4puTs%3D1Zv7ttfk8LF81IUq16cHjhLTvJu4FA33"
    "AGWWjCpTnA";

struct Settings {
  std::string x_web_host = "x.com";
  std::string x_former_web_host = "twitter.com";
  std::string x_web_url = "https://x.com";
  std::string x_syndication_cdn_url = "https://cdn.syndication.twimg.com";
  std::string x_syndication_url = "https://syndication.twitter.com";
  std::string x_platform_origin = "https://platform.twitter.com";
  std::string x_web_bearer = X_PUBLIC_WEB_BEARER;  // sent as "Bearer " + it; never logged
  std::string site_url = "https://tavlin.example";
  std::string backend_url;
  std::string backend_key;  // secret: never logged
  std::string update_public_key;
  std::string ui = "window";  // window, browser or none
  // X's web GraphQL operations: X rotates the query ids and feature sets, so they are
  // settings. Features are a JSON object text; its key order is the order sent.
  std::string x_qid_user = "G3KGOASz96M-Qu0nwmGXNg";
  std::string x_qid_media = "dexO_2tohK86JDk5nL_lDQ";
  std::string x_features_user =
      R"({"hidden_profile_subscriptions_enabled": true, "rweb_tipjar_consumption_enabled": true, )"
      R"("responsive_web_graphql_exclude_directive_enabled": true, )"
      R"("verified_phone_label_enabled": false, )"
      R"("subscriptions_verification_info_is_identity_verified_enabled": true, )"
      R"("subscriptions_verification_info_verified_since_enabled": true, )"
      R"("highlights_tweets_tab_ui_enabled": true, )"
      R"("responsive_web_twitter_article_notes_tab_enabled": true, )"
      R"("subscriptions_feature_can_gift_premium": true, )"
      R"("creator_subscriptions_tweet_preview_api_enabled": true, )"
      R"("responsive_web_graphql_skip_user_profile_image_extensions_enabled": false, )"
      R"("responsive_web_graphql_timeline_navigation_enabled": true})";
  std::string x_features_media =
      R"({"rweb_tipjar_consumption_enabled": true, )"
      R"("responsive_web_graphql_exclude_directive_enabled": true, )"
      R"("verified_phone_label_enabled": false, )"
      R"("creator_subscriptions_tweet_preview_api_enabled": true, )"
      R"("responsive_web_graphql_timeline_navigation_enabled": true, )"
      R"("responsive_web_graphql_skip_user_profile_image_extensions_enabled": false, )"
      R"("c9s_tweet_anatomy_moderator_badge_enabled": true, )"
      R"("tweetypie_unmention_optimization_enabled": true, )"
      R"("responsive_web_edit_tweet_api_enabled": true, )"
      R"("graphql_is_translatable_rweb_tweet_is_translatable_enabled": true, )"
      R"("view_counts_everywhere_api_enabled": true, )"
      R"("longform_notetweets_consumption_enabled": true, )"
      R"("responsive_web_twitter_article_tweet_consumption_enabled": true, )"
      R"("tweet_awards_web_tipping_enabled": false, )"
      R"("freedom_of_speech_not_reach_fetch_enabled": true, )"
      R"("standardized_nudges_misinfo": true, )"
      R"("tweet_with_visibility_results_prefer_gql_limited_actions_policy_enabled": true, )"
      R"("rweb_video_timestamps_enabled": true, )"
      R"("longform_notetweets_rich_text_read_enabled": true, )"
      R"("longform_notetweets_inline_media_enabled": true, )"
      R"("responsive_web_enhance_cards_enabled": false})";

  // The host (and port, when given) of site_url: the footer's address.
  std::string site_host() const;
};

// Reads an environment variable; empty or absent gives nullptr.
using EnvLookup = std::function<const char*(const char*)>;

// Defaults, then `file` when it exists (a JSON object whose keys are the environment
// variable names in lower case, e.g. "tavlin_x_web_host"), then the environment.
// A value that does not fit its kind (a base address that is not a full http(s) URL,
// a host with a scheme or path, an unknown UI mode) is refused with a warning and the
// earlier value stays.
Settings load_settings(const std::filesystem::path& file, const EnvLookup& env);

// load_settings with "settings.json" beside the program and the process environment.
Settings load_settings();

// True for "http://host", "https://host:port" and such with an optional path;
// the host must be non-empty and carry no white space or user information.
bool is_base_url(const std::string& url);

// The part of a base address between the scheme and the path: "host" or "host:port".
std::string url_authority(const std::string& url);

}  // namespace tavlin
