// The tweet inspector against a loopback syndication host serving the recorded
// tweet-result answers, its failures, and the shared post routines.
#include "x/tweet_inspector.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "base/errors.h"
#include "base/utf8.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/system_http.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

using test::fixture;
using test::LoopbackServer;
using test::Reply;

// Redirects the lookup and also replaces the platform origin, so the header checks can tell that
// Referer and Origin are built from the setting and not from a fixed text.
Settings pointed_at(const LoopbackServer& server) {
  Settings s;
  s.x_syndication_cdn_url = server.url();
  s.x_platform_origin = "https://platform.example";
  return s;
}

TEST(TweetId, FoundInAddressesOfBothDomainsAndInPlainDigits) {
  Settings s;
  // An address may stand inside other text, and its digits end at the first other character, so
  // "/status/42abc" gives 42. A bare id must fill the whole trimmed input, so "123abc" gives
  // nothing. Exactly one path segment is allowed between the host and /status/.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://x.com/NASA/status/1874097816571961839", "1874097816571961839"},
      {"x.com/NASA/status/123", "123"},
      {"https://www.x.com/NASA/status/123", "123"},
      {"http://twitter.com/some_user/status/456/photo/1", "456"},
      {"https://mobile.twitter.com/a/status/789?s=20&t=abc", "789"},
      {"mira esto: https://x.com/u/status/42 genial", "42"},
      {"https://x.com/u/status/42abc", "42"},
      {"  1874097816571961839 \n", "1874097816571961839"},
      {"123abc", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://x.com/i/web/status/123", std::nullopt},  // two segments before /status/
      {"https://x.com/status/123", std::nullopt},
      {"https://example.com/u/status/123", std::nullopt},
      {"https://x.com/u/status/", std::nullopt},
      {"-123", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(_extract_tweet_id(input, s), expected) << input;
  }
  // Both hosts are read from the settings. Once they are replaced, an x.com address is as foreign
  // as any other site.
  s.x_web_host = "x.test";
  s.x_former_web_host = "old.test";
  EXPECT_EQ(_extract_tweet_id("https://old.test/a/status/9", s), "9");
  EXPECT_EQ(_extract_tweet_id("https://x.com/a/status/9", s), std::nullopt);
}

TEST(TweetStats, ReadsTheRecordedAnswerWithTheFourHeaders) {
  LoopbackServer server;
  server.reply("GET", "/tweet-result", {200, fixture("data/x/tweet-result-text.json")});
  test::VirtualClock clock;
  const ordered_json r = fetch_tweet_stats(test::http(), pointed_at(server), clock,
                                           "https://x.com/ryoppippi/status/1961355222363570477");
  // The recorded answer carries its date in ISO form: passed through as it came.
  EXPECT_EQ(r.dump(), ordered_json::parse(R"({"id": "1961355222363570477",
      "text": "codex usage 無理で絶望してる", "author": "ryoppippi", "screen_name": "ryoppippi",
      "created_at": "2025-08-29T09:08:19.000Z", "like_count": 44, "reply_count": 1})")
                          .dump());

  ASSERT_EQ(server.requests().size(), 1u);
  const auto req = server.requests()[0];
  // The expected token comes from the function under test, so this line only proves that it is
  // sent for the right id. Its value is checked against the widget's expression further down.
  EXPECT_EQ(req.target, "/tweet-result?id=1961355222363570477&lang=en&token=" +
                            _syndication_token("1961355222363570477"));
  EXPECT_EQ(req.headers.find("User-Agent")->second, BROWSER_USER_AGENT);
  EXPECT_EQ(req.headers.find("Accept")->second, "*/*");
  EXPECT_EQ(req.headers.find("Referer")->second, "https://platform.example/");
  EXPECT_EQ(req.headers.find("Origin")->second, "https://platform.example");
}

TEST(TweetStats, HeadersGoOutInOrder) {
  // The raw server keeps the head as received; the header map of the loopback server would not
  // show the order of different names.
  test::RawHttpServer server(
      {test::RawHttpServer::response(200, fixture("data/x/tweet-result-text.json"))});
  Settings s;
  s.x_syndication_cdn_url = server.url();
  test::VirtualClock clock;
  (void)fetch_tweet_stats(test::http(), s, clock, "1961355222363570477");
  const std::string head = server.heads().at(0);
  // Gives the position of a header line, or npos when it is missing. As npos is larger than any
  // offset, a missing Origin would pass the comparisons, so the exact search for it at the end is
  // needed as well.
  const auto at = [&head](const char* name) { return head.find(std::string("\r\n") + name + ":"); };
  EXPECT_LT(at("User-Agent"), at("Accept"));
  EXPECT_LT(at("Accept"), at("Referer"));
  EXPECT_LT(at("Referer"), at("Origin"));
  // With default settings both headers name the platform host; Referer has the trailing slash and
  // Origin does not.
  EXPECT_NE(head.find("\r\nReferer: https://platform.twitter.com/\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nOrigin: https://platform.twitter.com\r\n"), std::string::npos);
}

TEST(TweetStats, RecordedMediaPostsAndTheTextCut) {
  LoopbackServer server;
  server.reply("GET", "/tweet-result", {200, fixture("data/x/tweet-result-video.json")});
  test::VirtualClock clock;
  const ordered_json r =
      fetch_tweet_stats(test::http(), pointed_at(server), clock, "1997456196723208373");
  const std::string text = r["text"].get<std::string>();
  EXPECT_EQ(utf8::length(text), 220u);  // the post's text has 288
  EXPECT_EQ(text.rfind("So actually, if I took a benchmark", 0), 0u);
  // substr counts bytes: the bullet takes three in UTF-8, and with the space and the digit that
  // makes five. The cut therefore fell between characters and appended no ellipsis.
  EXPECT_EQ(text.substr(text.size() - 5), "• 1");
  EXPECT_EQ(r["like_count"], 10);
  EXPECT_EQ(r["reply_count"], 1);
}

TEST(TweetStats, FieldFallbacks) {
  struct Case {
    const char* name;
    const char* answer;
    const char* expected;
  };
  // An empty text gives way to full_text, and with neither the result is "". A missing name
  // becomes "?", while a missing count stays null and does not turn into 0 as it does in the
  // timeline. Counts may arrive as fractions or digits: 12.9 is truncated to 12, and "7" becomes
  // 7.
  const std::vector<Case> cases = {
      {"full_text when text is empty", R"({"text": "", "full_text": "el texto", "user": {}})",
       R"({"text": "el texto", "author": "?", "screen_name": "?", "created_at": null,
           "like_count": null, "reply_count": null})"},
      {"no user, null counts", R"({"text": "t", "user": null, "favorite_count": null})",
       R"({"text": "t", "author": "?", "screen_name": "?", "created_at": null,
           "like_count": null, "reply_count": null})"},
      {"counts as numbers or digits",
       R"({"user": {"name": "N", "screen_name": "s"}, "favorite_count": 12.9,
           "conversation_count": "7", "created_at": "Tue Jun 09 00:26:06 +0000 2026"})",
       R"({"text": "", "author": "N", "screen_name": "s",
           "created_at": "Tue Jun 09 00:26:06 +0000 2026", "like_count": 12, "reply_count": 7})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.reply("GET", "/tweet-result", {200, c.answer});
    test::VirtualClock clock;
    // The id goes in first because the dumps are compared as text, and the result starts with it.
    // The cases leave it out since it is the same for each of them.
    ordered_json expected = ordered_json::object();
    expected["id"] = "5";
    const ordered_json fields = ordered_json::parse(c.expected);
    for (const auto& [k, v] : fields.items()) expected[k] = v;
    EXPECT_EQ(fetch_tweet_stats(test::http(), pointed_at(server), clock, "5").dump(),
              expected.dump());
  }

  std::string emoji;
  // Each rocket takes four bytes, so 300 of them make 1200 bytes. The expected 880 bytes are 220
  // whole characters; a cut that counted bytes would be shorter and could split one.
  for (int i = 0; i < 300; ++i) emoji += "🚀";
  LoopbackServer server;
  server.reply("GET", "/tweet-result", {200, ordered_json({{"text", emoji}}).dump()});
  test::VirtualClock clock;
  const ordered_json r = fetch_tweet_stats(test::http(), pointed_at(server), clock, "5");
  EXPECT_EQ(r["text"].get<std::string>(), emoji.substr(0, 220 * 4));
}

struct FailureCase {
  const char* name;
  // A function instead of a fixed reply, so that a case can set up the server in whatever way it
  // needs.
  std::function<void(LoopbackServer&)> serve;
  std::string message;  // exact text of the UserError; empty when another failure is expected
};

TEST(TweetStats, FailuresCarryTheTextForTheUser) {
  const std::string unavailable =
      "Tweet no disponible — fue borrado o pertenece a una cuenta privada/suspendida";
  // The last three cases answer with status 200, so the failure has to be read from the body: a
  // tombstone, or valid JSON that is not an object. The 429 has no sentence of its own here,
  // unlike in the timeline, and uses the general one with its number.
  const std::vector<FailureCase> cases = {
      {"404",
       [](LoopbackServer& s) {
         s.reply("GET", "/tweet-result", {404, "{}"});
       },
       "Tweet no encontrado — fue borrado, es de una cuenta privada/suspendida, o el ID es "
       "incorrecto"},
      {"403",
       [](LoopbackServer& s) {
         s.reply("GET", "/tweet-result", {403, "{}"});
       },
       "Error HTTP 403 — X puede haber bloqueado la consulta"},
      {"three 429",
       [](LoopbackServer& s) {
         s.reply("GET", "/tweet-result", {429, "{}"});
       },
       "Error HTTP 429 — X puede haber bloqueado la consulta"},
      {"tombstone",
       [](LoopbackServer& s) {
         s.reply("GET", "/tweet-result",
                 {200, R"({"__typename":"TweetTombstone","tombstone":{}})"});
       },
       unavailable},
      {"a JSON array",
       [](LoopbackServer& s) {
         s.reply("GET", "/tweet-result", {200, "[1, 2]"});
       },
       unavailable},
      {"a JSON text",
       [](LoopbackServer& s) {
         s.reply("GET", "/tweet-result", {200, "\"x\""});
       },
       unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    c.serve(server);
    test::VirtualClock clock;
    try {
      fetch_tweet_stats(test::http(), pointed_at(server), clock, "20");
      // FAIL leaves the whole test, not just this case, so the cases after one that does not throw
      // are not run.
      FAIL() << "no failure";
    } catch (const UserError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(TweetStats, InvalidInputAndNoConnection) {
  test::VirtualClock clock;
  Settings s;
  try {
    // Two segments before /status/ make this invalid. The settings still hold the real host at
    // this point, so the refusal has to come before any request.
    fetch_tweet_stats(test::http(), s, clock, "https://x.com/a/b/status/1");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(),
                 "URL o ID inválido  (ej: https://x.com/user/status/123…  o  solo el ID numérico)");
  }
  s.x_syndication_cdn_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  try {
    fetch_tweet_stats(test::http(), s, clock, "20");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Sin conexión o timeout: ", 0), 0u) << e.what();
    // The prefix alone is not enough; some detail about the cause must follow, though its wording
    // depends on the system.
    EXPECT_GT(std::string(e.what()).size(), std::string("Sin conexión o timeout: ").size());
  }
  // The clock is shared by both calls. The invalid input waits for nothing, so the 2.4 seconds are
  // the pauses between the attempts to reach the closed port, counted without being spent.
  EXPECT_DOUBLE_EQ(clock.slept(), 2.4);
}

TEST(TweetStats, UnderlyingFailuresPassThroughWithTheirOwnText) {
  test::VirtualClock clock;
  {
    LoopbackServer server;
    // Positions count from zero in bytes: the text before the bad byte, {"text": "ok, takes the
    // positions 0 to 11, so 0xff is at 12. Unlike the timeline page, this answer is refused
    // instead of being repaired.
    server.reply("GET", "/tweet-result", {200, "{\"text\": \"ok\xff\"}"});
    try {
      fetch_tweet_stats(test::http(), pointed_at(server), clock, "20");
      FAIL();
    } catch (const UserError&) {
      FAIL() << "bad UTF-8 is not the user's text";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "La respuesta no es UTF-8 válido: byte 0xff en la posición 12");
    }
  }
  {
    // A JSON text longer than the cap is cut and no longer parses.
    LoopbackServer server;
    // The body is a valid object of a little over 9 MiB. The cut falls inside the string, so the
    // closing quote and brace are lost and the parser reports an unfinished text.
    server.on("GET", "/tweet-result", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"text\": \"" + std::string(9 * 1024 * 1024, 'a') + "\"}",
                      "application/json");
    });
    EXPECT_THROW(fetch_tweet_stats(test::http(), pointed_at(server), clock, "20"),
                 ordered_json::parse_error);
  }
  {
    LoopbackServer server;
    server.reply("GET", "/tweet-result", {200, "<html>rate limited</html>"});
    EXPECT_THROW(fetch_tweet_stats(test::http(), pointed_at(server), clock, "20"),
                 ordered_json::parse_error);
  }
  {
    LoopbackServer server;
    // Digits in a string are accepted as a count, as "7" was above, but a word is not. The failed
    // conversion goes to the caller and is not turned into null.
    server.reply("GET", "/tweet-result", {200, R"({"favorite_count": "many"})"});
    EXPECT_THROW(fetch_tweet_stats(test::http(), pointed_at(server), clock, "20"),
                 std::invalid_argument);
  }
  {
    // A connection dropped after the request went out: neither retried nor translated.
    test::RawHttpServer server({""});
    Settings s;
    s.x_syndication_cdn_url = server.url();
    try {
      fetch_tweet_stats(test::http(), s, clock, "20");
      FAIL();
    } catch (const TransportError& e) {
      EXPECT_TRUE(e.sent());
    }
    EXPECT_EQ(server.heads().size(), 1u);
  }
}

// Tokens that X's embed widget computes, from node running the widget's own expression.
std::vector<std::string> node_tokens(const std::vector<std::string>& ids) {
  std::ostringstream script;
  // The ids are pasted between double quotes without escaping, so they must consist of digits, as
  // those of the caller do.
  script << "for (const id of [";
  for (const auto& id : ids) script << '"' << id << "\",";
  // The number is divided by 1e15, multiplied by pi and written in base 36, and then the zeros and
  // the point are removed. Number() rounds large ids to a double, and the C++ function has to
  // reproduce that loss as well.
  script << "]) console.log(((Number(id) / 1e15) * Math.PI).toString(6 ** 2)"
            ".replace(/(0+|\\.)/g, ''));";
  const auto r = test::run_command("node -e " + test::shell_quote(script.str()));
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> out;
  std::istringstream lines(r.output);
  // One line belongs to one id. An empty token would still give an empty line, which getline
  // keeps, so the positions stay aligned with ids.
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

TEST(SyndicationToken, MatchesTheEmbedWidget) {
  EXPECT_EQ(_syndication_token("1874097816571961839"), "4jjngwkifa");
  // Zero is written as "0", and removing the zeros leaves nothing.
  EXPECT_EQ(_syndication_token("0"), "");

  // The edges are those of the number types: 9007199254740991 is 2^53 - 1, the following two steps
  // lie just past 2^53 and 2^54 where a double can no longer hold odd numbers, then come the
  // largest signed and unsigned 64-bit values and one that exceeds 64 bits.
  std::vector<std::string> ids = {"1",
                                  "20",
                                  "999",
                                  "1000000000000000",
                                  "1874097816571961839",
                                  "1961355222363570477",
                                  "1997456196723208373",
                                  "9007199254740991",
                                  "9007199254740993",
                                  "18014398509481985",
                                  "9223372036854775807",
                                  "18446744073709551615",
                                  "20000000000000000000"};
  // A fixed seed gives the same ids in each run, so a mismatch can be reproduced from the printed
  // id.
  std::mt19937_64 rng(20240601);
  for (int i = 0; i < 400; ++i) {
    // Shifting by 0 to 39 bits varies the size of the numbers. Without the shift, nearly all of
    // them would have 19 or 20 digits.
    const std::uint64_t v = rng() >> (rng() % 40);
    ids.push_back(std::to_string(v));
  }
  const auto expected = node_tokens(ids);
  // Must stop the test on a mismatch, since the loop below indexes expected with the positions of
  // ids.
  ASSERT_EQ(expected.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(_syndication_token(ids[i]), expected[i]) << ids[i];
  }
}

TEST(ExtractMedia, RecordedPosts) {
  const ordered_json video =
      _extract_media(ordered_json::parse(fixture("data/x/tweet-result-video.json")));
  ASSERT_EQ(video.size(), 1u);
  // The list holds one entry per video and not one per variant: a single MP4 address is chosen,
  // and the still image is kept apart as poster.
  EXPECT_EQ(video[0]["kind"], "video");
  EXPECT_EQ(video[0]["url"],
            "https://video.twimg.com/amplify_video/1997456075633647616/vid/avc1/1604x1252/"
            "kmRf8zVKVZBsRS3H.mp4");
  EXPECT_EQ(
      video[0]["poster"],
      "https://pbs.twimg.com/amplify_video_thumb/1997456075633647616/img/tB74J0evbfRdNr6Z.jpg");

  const ordered_json photos =
      _extract_media(ordered_json::parse(fixture("data/x/tweet-result-photos.json")));
  ASSERT_EQ(photos.size(), 3u);
  const char* urls[] = {"https://pbs.twimg.com/media/G3-ZX79XEAAZepw.jpg",
                        "https://pbs.twimg.com/media/G3-ZX7hXQAA0jxH.jpg",
                        "https://pbs.twimg.com/media/G3-ZX7ZXgAAHo3H.jpg"};
  for (std::size_t i = 0; i < 3; ++i) {
    // A photo serves as its own poster, so both fields hold the same address. The order of the
    // post is kept.
    EXPECT_EQ(photos[i], ordered_json({{"kind", "photo"}, {"url", urls[i]}, {"poster", urls[i]}}));
  }
  EXPECT_TRUE(
      _extract_media(ordered_json::parse(fixture("data/x/tweet-result-text.json"))).empty());
}

TEST(ExtractMedia, HandMadeEdges) {
  struct Case {
    const char* name;
    const char* post;
    const char* expected;
  };
  // In the first case the playlist has the highest bitrate, 9999999, but is ignored because it is
  // not an MP4. Of the two MP4 variants with 2176000 the later one, c, wins. The gif case applies
  // the same rule with both bitrates taken as 0, and so picks g2.
  const std::vector<Case> cases = {
      {"later of two equal top bitrates",
       R"({"mediaDetails": [{"type": "video", "media_url_https": "P", "video_info": {"variants": [
           {"content_type": "video/mp4", "bitrate": 832000, "url": "a"},
           {"content_type": "video/mp4", "bitrate": 2176000, "url": "b"},
           {"content_type": "application/x-mpegURL", "bitrate": 9999999, "url": "m3u8"},
           {"content_type": "video/mp4", "bitrate": 2176000, "url": "c"}]}}]})",
       R"([{"kind": "video", "url": "c", "poster": "P"}])"},
      {"no MP4: the poster",
       R"({"mediaDetails": [{"type": "video", "media_url_https": "P", "video_info": {"variants": [
           {"content_type": "application/x-mpegURL", "url": "m3u8"}]}}]})",
       R"([{"kind": "video", "url": "P", "poster": "P"}])"},
      {"gif; a missing bitrate counts as 0",
       R"({"mediaDetails": [{"type": "animated_gif", "video_info": {"variants": [
           {"content_type": "video/mp4", "url": "g1"}, {"content_type": "video/mp4", "url": "g2"}]}}]})",
       R"([{"kind": "gif", "url": "g2", "poster": null}])"},
      {"skipped: photo without address, video without anything, unknown type",
       R"({"mediaDetails": [{"type": "photo"}, {"type": "video"}, {"type": "model", "media_url_https": "M"},
           "junk", {"type": "photo", "media_url_https": "ok"}]})",
       R"([{"kind": "photo", "url": "ok", "poster": "ok"}])"},
      {"extended_entities when mediaDetails is empty",
       R"({"mediaDetails": [], "extended_entities": {"media": [{"type": "photo", "media_url_https": "E"}]}})",
       R"([{"kind": "photo", "url": "E", "poster": "E"}])"},
      {"mediaDetails first", R"({"mediaDetails": [{"type": "photo", "media_url_https": "D"}],
           "extended_entities": {"media": [{"type": "photo", "media_url_https": "E"}]}})",
       R"([{"kind": "photo", "url": "D", "poster": "D"}])"},
      {"nothing", R"({"extended_entities": null})", "[]"},
  };
  for (const auto& c : cases) {
    // The two lists are not merged: extended_entities is consulted only when mediaDetails is
    // missing or empty. An entry that is not an object, such as "junk", is skipped without
    // affecting its neighbours.
    EXPECT_EQ(_extract_media(ordered_json::parse(c.post)), ordered_json::parse(c.expected))
        << c.name;
  }
}

TEST(TwitterDate, HonoursTheOffsetAndNeverFails) {
  // The first three texts are one instant in three zones: 02:26 at +0200 and 19:26 of the previous
  // day at -0500 are both 00:26 UTC. What cannot be read gives 0.0 instead of an exception, and
  // that includes impossible dates such as 30 February, the hour 24, and text after the year.
  const std::vector<std::pair<std::string, double>> cases = {
      {"Tue Jun 09 00:26:06 +0000 2026", 1780964766.0},
      {"Tue Jun 09 02:26:06 +0200 2026", 1780964766.0},
      {"Mon Jun 08 19:26:06 -0500 2026", 1780964766.0},
      {"Thu Jan 01 00:00:00 +0000 1970", 0.0},
      {"Sat Dec 14 04:35:55 +0000 2013", 1386995755.0},
      {"Thu Feb 29 12:00:00 +0000 2024", 1709208000.0},
      {"", 0.0},
      {"ayer", 0.0},
      {"2025-08-29T09:08:19.000Z", 0.0},
      {"Fri Feb 30 12:00:00 +0000 2024", 0.0},
      {"Tue Jun 09 24:26:06 +0000 2026", 0.0},
      {"Tue Jun 09 00:26:06 2026", 0.0},
      {"Tue Jun 09 00:26:06 +0000 2026 extra", 0.0},
      {"Tue Jun 09 00:26:06 +00x0 2026", 0.0},
      {"Xyz Jun 09 00:26:06 +0000 2026", 0.0},
      // Fields of the wrong length, long enough to overflow if they were read.
      {"Thu Feb 29 23:59:59 -2359 200000000024", 0.0},
      {"Tue Jun 099999999999 00:26:06 +0000 2026", 0.0},
      {"Tue Jun 09 00:26:0600000000000 +0000 2026", 0.0},
  };
  for (const auto& [text, epoch] : cases)
    EXPECT_DOUBLE_EQ(_parse_twitter_date(text), epoch) << text;
}

TEST(RelativeAge, Units) {
  const double now = 1'800'000'000.0;
  // Values are rounded down and the unit changes exactly at its boundary: 59.9 gives 59s, 60 gives
  // 1m, and 604800 seconds give 1sem. Weeks are the largest unit, so 365 days are 52sem. A
  // negative age, from a date in the future, shows as 0s.
  const std::vector<std::pair<double, std::string>> cases = {
      {59.9, "59s"},  {60, "1m"},       {3599, "59m"},
      {3600, "1h"},   {86399, "23h"},   {86400, "1d"},
      {604799, "6d"}, {604800, "1sem"}, {365 * 86400.0, "52sem"},
      {-30, "0s"},    {0, "0s"},
  };
  for (const auto& [age, label] : cases) EXPECT_EQ(relative_age(now - age, now), label) << age;
  // A timestamp of 0.0 is the value _parse_twitter_date returns for an unreadable date, so it is
  // shown as unknown and not as an age counted from 1970.
  EXPECT_EQ(relative_age(0.0, now), "—");
}

}  // namespace
}  // namespace tavlin
