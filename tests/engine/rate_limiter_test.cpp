// The sliding window, the bounded history and the post-id pattern.
#include "engine/rate_limiter.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "engine/compose.h"
#include "engine/send_history.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

// With three admissions per ten seconds, 0, 1 and 2 fill the window, so 5 is refused. At 10.0 the
// admission at 0 is exactly ten seconds old and no longer counts. Refused calls take no place: had
// 5 been counted, 10.0 would find 1, 2 and 5 and fail.
TEST(RateLimiter, SlidingWindowWithAnExactlyOldAdmissionGone) {
  test::VirtualClock clock;
  RateLimiter rl(clock, 3, 10.0);
  const double t0 = clock.monotonic();
  struct step {
    double at;
    bool allowed;
  };
  for (const step& s : std::vector<step>{
           {0, true}, {1, true}, {2, true}, {5, false}, {10.0, true}, {10.5, false}, {11, true}}) {
    // Steps are offsets from t0, while the clock moves by differences.
    clock.advance(t0 + s.at - clock.monotonic());
    EXPECT_EQ(rl.allow(), s.allowed) << s.at;
  }
  // The window still holds 2, 10 and 11, so only the reset lets the next call through.
  rl.reset();
  EXPECT_TRUE(rl.allow());
  // A maximum of zero refuses even the first call; it does not mean unlimited.
  RateLimiter none(clock, 0, 60);
  EXPECT_FALSE(none.allow());
}

TEST(SendHistory, NewestFirstBoundedAndCut) {
  SendHistory h;
  // One more than the history keeps, so the oldest, "0", drops out.
  for (int i = 0; i < 51; ++i) h.add("10:00:00", i == 0 ? "" : "P", std::to_string(i));
  auto entries = h.copy();
  ASSERT_EQ(entries.size(), 50u);
  EXPECT_EQ(entries.front().text, "50");
  EXPECT_EQ(entries.back().text, "1");
  SendHistory g;
  g.add("t", "", std::string(80, 'a'));
  // 81 characters: the cut keeps 80 and adds the ellipsis. Counting bytes would split the two-byte
  // ñ.
  g.add("t", "x", std::string(79, 'a') + "ñé");
  entries = g.copy();
  EXPECT_EQ(entries[0].text, std::string(79, 'a') + "ñ…");
  EXPECT_EQ(entries[1].text, std::string(80, 'a'));
  EXPECT_EQ(entries[1].profile, "—");
  EXPECT_EQ(entries[0].to_json().dump(),
            R"({"ts":"t","profile":"x","text":")" + std::string(79, 'a') + "ñ…\"}");
}

TEST(TweetId, PatternOnBothHosts) {
  Settings s;
  for (auto [link, id] : std::vector<std::pair<std::string, std::string>>{
           {"https://x.com/promo/status/123", "123"},
           {"https://twitter.com/i/status/4567?s=1", "4567"},
           {"https://x.com/promo", ""},
           {"", ""},
           {"https://X.com/promo/status/1", ""},  // letter case matters
           {"see xacom/a/status/9", ""},          // the dot is a dot
           {"x.com/a/status/", ""},
           {"x.com//status/5 x.com/b/status/6", "6"},  // the first whole match counts
           {"https://mobile.twitter.com/u_1/status/77/photo/1", "77"},
       }) {
    // An empty id means that no post link matched.
    EXPECT_EQ(tweet_id_of(s, link), id) << link;
  }
}

}  // namespace
}  // namespace tavlin
