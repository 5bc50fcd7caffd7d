/*
 * Decides whether a send may go into the window in front, judging by its title.
 * window_guard_verdict() first asks window_guard_applies(), then picks the keywords in force and
 * hands them to title_accepted(). A refusal carries a status line for the user, and a pass carries
 * an empty one. No state is kept between calls.
 */
#include "engine/window_guard.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavlin {

std::vector<std::string> default_window_keywords(const Settings& settings) {
  return {utf8::to_lower(settings.x_web_host),
          "twitter",
          "tweetdeck",
          "chrome",
          "firefox",
          "edge",
          "brave",
          "opera",
          "vivaldi",
          "chromium"};
}

std::vector<std::string> window_keywords(const Settings& settings, const AppConfig& c) {
  return c.window_guard_keywords.empty() ? default_window_keywords(settings)
                                         : c.window_guard_keywords;
}

bool title_accepted(const std::string& title, const std::vector<std::string>& keywords) {
  const std::string lower = utf8::to_lower(title);
  // Only the title is lowered here, so a keyword with a capital letter would not match.
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](const std::string& k) { return lower.find(k) != std::string::npos; });
}

bool window_guard_applies(const AppConfig& c) {
  return c.window_guard_enabled || c.type_mode;
}

std::pair<bool, StatusLine> window_guard_verdict(const Settings& settings, const AppConfig& c,
                                                 const std::optional<std::string>& title) {
  if (!window_guard_applies(c) || !title) return {true, {}};
  if (title_accepted(*title, window_keywords(settings, c))) return {true, {}};
  std::u32string shown = utf8::decode(utf8::trim(*title));
  // Cut after decoding, so the limit counts code points and splits no UTF-8 sequence.
  if (shown.size() > 40) shown.resize(40);
  if (shown.empty()) return {false, status_line("eng_window_guard_untitled")};
  return {false, status_line("eng_window_guard", {{"title", utf8::encode(shown)}})};
}

}  // namespace tavlin
