// The media search: the public timeline page and the authenticated GraphQL reads against
// loopback hosts serving the test page and the recorded GraphQL answers; hostile input.
#include "x/timeline.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/utf8.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/system_http.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"
#include "x/tweet_inspector.h"

namespace tavlin {
namespace {

using test::fixture;
using test::LoopbackServer;
using test::Reply;

// Read again on each call, so a test that serves the page gets its own copy and can move it into a
// reply.
std::string timeline_page() {
  return fixture("x/data/timeline-profile.html");
}

// Mid-January 2026: every dated post of the page lies in the past.
test::VirtualClock january_clock() {
  // 1768478400 is 2026-01-15 12:00 UTC. The ages expected below are counted from this instant: a
  // post created at 1767596400 is 882000 seconds old, a little over ten days, which gives "1sem".
  return test::VirtualClock(Clock::wall_time(std::chrono::seconds(1768478400)));
}

// Changes only the address of the public timeline; the remaining settings keep their defaults, so
// the x.com links built from them can still be compared as literals.
Settings syndication_at(const LoopbackServer& server) {
  Settings s;
  s.x_syndication_url = server.url();
  return s;
}

const std::string TIMELINE_PATH = "/srv/timeline-profile/screen-name/NASA";

// Reduces a result to its order of ids, so one comparison covers selection, sorting and limit
// together. An item whose id is absent or not a string makes get throw, and the test fails.
std::vector<std::string> ids_of(const ordered_json& items) {
  std::vector<std::string> ids;
  for (const auto& i : items) ids.push_back(i["id"].get<std::string>());
  return ids;
}

TEST(ScreenName, Rule) {
  // Surrounding whitespace goes first and then the leading @ signs, however many there are. That
  // is why "@@NASA " passes while "@ NASA" keeps an inner space and is refused. The 15 and 16
  // letter names mark the longest accepted length, and "ñandú" shows that letters outside ASCII do
  // not count.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"NASA", "NASA"},
      {"@@NASA ", "NASA"},
      {"  @user_01\t", "user_01"},
      {"abcdefghijklmno", "abcdefghijklmno"},
      {"abcdefghijklmnop", std::nullopt},
      {"NA SA", std::nullopt},
      {"", std::nullopt},
      {"@", std::nullopt},
      {"@ NASA", std::nullopt},
      {"NASA!", std::nullopt},
      {"ñandú", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    if (expected) {
      EXPECT_EQ(_valid_screen_name(input), *expected) << input;
    } else {
      // Caught by hand instead of with EXPECT_THROW because the wording is part of the contract:
      // this sentence is shown to the user, and both the absence of an exception and a different
      // text must fail.
      try {
        _valid_screen_name(input);
        ADD_FAILURE() << "accepted: " << input;
      } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Cuenta inválida — usá el @ sin espacios (ej: NASA)");
      }
    }
  }
  Settings s;
  // Building the link is more lenient than validating the name. A usable name is cleaned first,
  // but "any thing" is put into the address as it stands instead of raising the UserError seen
  // above. The host comes from x_web_host.
  EXPECT_EQ(media_page_url(s, " @@NASA "), "https://x.com/NASA/media");
  s.x_web_host = "x.test";
  EXPECT_EQ(media_page_url(s, "any thing"), "https://x.test/any thing/media");
}

TEST(Timeline, ItemsFromThePageNewestFirst) {
  LoopbackServer server;
  server.reply("GET", TIMELINE_PATH, {200, timeline_page(), "text/html; charset=utf-8", {}});
  // Named because the fetch takes the clock as an argument and reads the current time from it;
  // both the ages and any waiting between attempts go through this object.
  auto clock = january_clock();
  const ordered_json items =
      fetch_user_timeline(test::http(), syndication_at(server), clock, "@NASA", 50);

  // The order follows the dates and not the size of the ids: 2001 stands before the 19-digit ones.
  // Post 2004 closes the list because its date counts as 0.
  EXPECT_EQ(ids_of(items),
            (std::vector<std::string>{"2001", "2008", "2002", "2003", "2005", "2006", "2007",
                                      "1997456196723208373", "1981482104484745648",
                                      "1961355222363570477", "2004"}));
  const ordered_json& quote = items[3];
  // Comparing the dumped text is stricter than comparing values: it also fixes the order of the
  // keys and keeps created_ts a floating-point number, written 1767596400.0 and not 1767596400.
  EXPECT_EQ(quote.dump(), ordered_json::parse(R"({"id": "2003",
      "url": "https://x.com/NASA/status/2003", "screen_name": "NASA",
      "text": "Look & see <this> line two 🚀 © 2026", "created_ts": 1767596400.0, "age": "1sem",
      "like_count": 5, "retweet_count": 1, "reply_count": 0, "quote_count": 0,
      "is_retweet": false, "is_reply": false, "is_quote": true,
      "media": [{"kind": "photo", "url": "https://pbs.twimg.com/media/QuotePhoto.jpg",
                 "poster": "https://pbs.twimg.com/media/QuotePhoto.jpg"}],
      "has_media": true, "n_photo": 1, "n_video": 0})")
                              .dump());

  EXPECT_TRUE(items[0]["is_retweet"]);  // by its "RT @"
  EXPECT_TRUE(items[1]["is_retweet"]);  // by its retweeted_status
  // The flags are independent of each other, so each kind of post is checked for the flag it must
  // have and for the one it must not have.
  EXPECT_FALSE(items[1]["is_reply"]);
  EXPECT_TRUE(items[2]["is_reply"]);
  EXPECT_FALSE(items[2]["is_retweet"]);
  // A gif has its own kind in the media list but is counted with the videos; there is no separate
  // gif counter.
  EXPECT_EQ(items[5]["n_video"], 1);  // the gif
  EXPECT_EQ(items[5]["media"][0]["kind"], "gif");
  // Without its user the post is the requested account's; a null count is 0.
  EXPECT_EQ(items[6]["screen_name"], "NASA");
  EXPECT_EQ(items[6]["like_count"], 0);

  const ordered_json& video = items[7];
  // The author comes from the post itself when it names one, and the link follows that author and
  // not the account that was asked for.
  EXPECT_EQ(video["screen_name"], "ryoppippi");
  EXPECT_EQ(video["url"], "https://x.com/ryoppippi/status/1997456196723208373");
  EXPECT_EQ(video["n_video"], 1);
  // The text is cut to 200 characters as utf8::length counts them, not bytes. Line breaks are
  // flattened as well, so the text fits on one row of a list.
  EXPECT_EQ(utf8::length(video["text"].get<std::string>()), 200u);
  EXPECT_EQ(video["text"].get<std::string>().find('\n'), std::string::npos);
  EXPECT_EQ(items[8]["n_photo"], 3);
  const ordered_json& plain = items[9];
  EXPECT_EQ(plain["text"], "codex usage 無理で絶望してる");
  EXPECT_FALSE(plain["has_media"]);
  EXPECT_EQ(plain["n_photo"], 0);
  EXPECT_EQ(plain["n_video"], 0);
  EXPECT_EQ(plain["like_count"], 44);
  // A post without a usable date is kept, with the timestamp 0.0. That value sorts it behind the
  // dated posts and makes the age a dash instead of a span of decades.
  EXPECT_EQ(items[10]["created_ts"], 0.0);
  EXPECT_EQ(items[10]["age"], "—");

  const auto req = server.requests().at(0);
  EXPECT_EQ(req.target, TIMELINE_PATH);
  // These headers are those of a browser loading the embedded timeline. No Origin goes out here,
  // whereas the single-post lookup in fetch_tweet_stats does send one.
  EXPECT_EQ(req.headers.find("Accept")->second, "text/html,application/json,*/*");
  EXPECT_EQ(req.headers.find("Referer")->second, "https://platform.twitter.com/");
  EXPECT_EQ(req.headers.find("User-Agent")->second, BROWSER_USER_AGENT);
  EXPECT_EQ(req.headers.count("Origin"), 0u);
}

TEST(Timeline, OriginalsOnlyAndLimits) {
  LoopbackServer server;
  server.reply("GET", TIMELINE_PATH, {200, timeline_page(), "text/html", {}});
  auto clock = january_clock();
  const Settings s = syndication_at(server);
  // The last argument keeps original posts only. Of the eleven posts, 2001 and 2008 are dropped as
  // retweets and 2002 as a reply, which leaves eight. The quote 2003 stays, since a quote counts
  // as original.
  const ordered_json originals = fetch_user_timeline(test::http(), s, clock, "NASA", 50, true);
  EXPECT_EQ(ids_of(originals),
            (std::vector<std::string>{"2003", "2005", "2006", "2007", "1997456196723208373",
                                      "1981482104484745648", "1961355222363570477", "2004"}));
  // The limit takes the first three of the sorted list, so the result is the three newest posts.
  EXPECT_EQ(ids_of(fetch_user_timeline(test::http(), s, clock, "NASA", 3)),
            (std::vector<std::string>{"2001", "2008", "2002"}));
  // A limit below one is raised to one: both 0 and -5 give a single post, neither an empty list
  // nor an error.
  EXPECT_EQ(fetch_user_timeline(test::http(), s, clock, "NASA", 0).size(), 1u);
  EXPECT_EQ(fetch_user_timeline(test::http(), s, clock, "NASA", -5).size(), 1u);
  // Without a limit the default is large enough for the eleven posts of the page.
  EXPECT_EQ(fetch_user_timeline(test::http(), s, clock, "NASA").size(), 11u);
}

TEST(Timeline, PageShapes) {
  // Wraps a body in the exact opening tag the reader looks for, id first and type second. The same
  // attributes the other way round are not recognised, as the second case below shows.
  auto page = [](const std::string& script_body) {
    return "<html><body><script id=\"__NEXT_DATA__\" type=\"application/json\">" + script_body +
           "</script></body></html>";
  };
  const std::string unexpected =
      "Respuesta inesperada de X — el endpoint público pudo haber cambiado";
  const std::string no_tweets =
      "@NASA no devolvió tweets — puede ser privada, nueva o sin posts públicos";
  struct Case {
    const char* name;
    std::string body;
    std::string message;  // empty: an empty list is expected
  };
  // Three outcomes are told apart. Without a complete script element the page counts as changed.
  // With the element but no usable, filled list of entries, the account is reported as having no
  // posts. A list that has entries, none of them a valid post, is no error and gives an empty
  // result.
  const std::vector<Case> cases = {
      {"no script", "<html><body>nothing</body></html>", unexpected},
      {"other attribute order",
       "<script type=\"application/json\" id=\"__NEXT_DATA__\">{}</script>", unexpected},
      {"script never closes",
       "<script id=\"__NEXT_DATA__\" type=\"application/json\">{\"props\": {", unexpected},
      {"not JSON", page("{props"), no_tweets},
      {"too deep", page(std::string(100000, '[') + std::string(100000, ']')), no_tweets},
      {"no entries", page(R"({"props": {"pageProps": {"timeline": {}}}})"), no_tweets},
      {"entries not a list", page(R"({"props": {"pageProps": {"timeline": {"entries": 3}}}})"),
       no_tweets},
      {"an array", page("[1]"), no_tweets},
      {"entries, none kept",
       page(R"({"props": {"pageProps": {"timeline": {"entries": [{"type": "tweet"},
            {"type": "tweet", "content": {"tweet": {"id_str": ""}}}, 7]}}}})"),
       ""},
      {"invalid UTF-8 replaced",
       page("{\"props\": {\"pageProps\": {\"timeline\": {\"entries\": [{\"type\": \"tweet\", "
            "\"content\": {\"tweet\": {\"id_str\": \"1\", \"full_text\": \"a\xff\xfe b\"}}}]}}}}"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.reply("GET", TIMELINE_PATH, {200, c.body, "text/html", {}});
    // A fresh server and clock for each case keep the requests and waits of one case out of the
    // next.
    auto clock = january_clock();
    try {
      const ordered_json items =
          fetch_user_timeline(test::http(), syndication_at(server), clock, "NASA");
      // Reaching this point means that nothing was thrown, which is right only for the cases whose
      // message is empty. If one of those throws after all, the comparison in the handler fails
      // against the empty text.
      EXPECT_TRUE(c.message.empty()) << "no failure";
      // The case is recognised by its name, so renaming it in the table without changing this line
      // sends it to the branch that expects an empty list.
      if (std::string(c.name) == "invalid UTF-8 replaced") {
        ASSERT_EQ(items.size(), 1u);
        // Each of the two bad bytes, 0xff and 0xfe, becomes its own U+FFFD, which is EF BF BD in
        // UTF-8. The post survives with the rest of its text.
        EXPECT_EQ(items[0]["text"], "a\xEF\xBF\xBD\xEF\xBF\xBD b");
      } else {
        EXPECT_TRUE(items.empty());
      }
    } catch (const UserError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(Timeline, HostilePagesStayBounded) {
  auto clock = january_clock();
  // 10 MB of markup without the script: cut at 8 MiB, then not found.
  LoopbackServer server;
  // 10,000,000 bytes exceed the cap of 8,388,608, so the reader sees a truncated body. Filling it
  // with '<' makes each position look like the start of a tag, which is the costly input for a
  // search that backtracks.
  server.huge_body("GET", TIMELINE_PATH, 10 * 1000 * 1000, '<');
  try {
    fetch_user_timeline(test::http(), syndication_at(server), clock, "NASA");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Respuesta inesperada de X — el endpoint público pudo haber cambiado");
  }
  // An opening tag followed by 10 MB that never closes.
  LoopbackServer open_server;
  // Here the opening tag is found at once and the search for the closing one has to run through
  // the whole capped body before giving up.
  open_server.on("GET", TIMELINE_PATH, [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script id=\"__NEXT_DATA__\" type=\"application/json\">" +
                        std::string(10 * 1000 * 1000, '{'),
                    "text/html");
  });
  EXPECT_THROW(fetch_user_timeline(test::http(), syndication_at(open_server), clock, "NASA"),
               UserError);
}

TEST(Timeline, HttpFailures) {
  struct Case {
    int status;
    std::string message;
  };
  // A 404 and a 429 have sentences of their own; 503 stands for the other codes, which share one
  // text with the number filled in.
  const std::vector<Case> cases = {
      {404, "@NASA no encontrada — revisá el nombre, o es privada/suspendida"},
      {429, "X limitó las consultas por ahora — esperá un momento y reintentá"},
      {503, "Error HTTP 503 — X puede haber bloqueado la consulta"},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.reply("GET", TIMELINE_PATH, {c.status, "", "text/html", {}});
    auto clock = january_clock();
    try {
      fetch_user_timeline(test::http(), syndication_at(server), clock, "NASA");
      FAIL();
    } catch (const UserError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Only 429 is tried again, three requests in total. The other codes are final after the first
    // answer, so a missing account costs one request. The waits between attempts run on the
    // virtual clock.
    EXPECT_EQ(server.hits(TIMELINE_PATH), c.status == 429 ? 3u : 1u);
  }
  Settings s;
  // Nothing listens on this port, so the connection is refused and the failure arises before any
  // HTTP answer exists.
  s.x_syndication_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  auto clock = january_clock();
  try {
    fetch_user_timeline(test::http(), s, clock, "NASA");
    FAIL();
  } catch (const UserError& e) {
    // rfind with position 0 tests for a prefix. What follows it is the text of the underlying
    // transport error, which differs between systems and is left unchecked.
    EXPECT_EQ(std::string(e.what()).rfind("Sin conexión o timeout: ", 0), 0u);
  }
}

// The query as python's urllib.parse.quote(json.dumps(...)) writes it.
std::string python_query(const std::string& variables_json, const std::string& features_json) {
  // Python acts as the reference because its defaults decide the bytes: json.dumps puts a space
  // after each colon and comma and escapes non-ASCII characters, and quote leaves "/" alone.
  // Printing with end='' keeps a newline out of the compared text.
  const std::string script =
      "import json, sys, urllib.parse\n"
      "v = json.loads(sys.argv[1], object_pairs_hook=dict)\n"
      "f = json.loads(sys.argv[2], object_pairs_hook=dict)\n"
      "print('variables=' + urllib.parse.quote(json.dumps(v)) + '&features=' + "
      "urllib.parse.quote(json.dumps(f)), end='')\n";
  const auto r =
      test::run_command("python3 -c " + test::shell_quote(script) + " " +
                        test::shell_quote(variables_json) + " " + test::shell_quote(features_json));
  // A failed expectation here does not stop the helper. If python3 is missing, this line reports
  // it and the comparison in the caller fails too.
  EXPECT_EQ(r.exit_code, 0);
  return r.output;
}

TEST(GraphqlQuery, EncodedByteForByte) {
  const Settings s;
  const ordered_json vars = {{"screen_name", "NASA"}};
  const std::string q = _graphql_query(vars, parse_json(s.x_features_user));
  // A literal prefix that does not depend on Python. The %20 after %3A and after %2C are the
  // spaces that the compact dump() of the JSON library would leave out.
  EXPECT_EQ(q.rfind("variables=%7B%22screen_name%22%3A%20%22NASA%22%7D&features=%7B%22hidden_"
                    "profile_subscriptions_enabled%22%3A%20true%2C%20",
                    0),
            0u);
  EXPECT_EQ(q, python_query(vars.dump(), s.x_features_user));

  ordered_json media_vars = ordered_json::object();
  media_vars["userId"] = "2244994945";
  media_vars["count"] = 20;
  media_vars["note"] = "ñ/~._-\"🚀";
  EXPECT_EQ(_graphql_query(media_vars, parse_json(s.x_features_media)),
            python_query(media_vars.dump(), s.x_features_media));
  // The slash stays as it is and a space becomes %20, not "+"; a literal "+" is therefore encoded
  // as %2B, so the two cannot be confused.
  EXPECT_EQ(_percent_encode("aZ09_.-~/ +&=%"), "aZ09_.-~/%20%2B%26%3D%25");
}

TEST(Settings, GraphqlValuesAreBuildSettings) {
  test::TempDir dir;
  // Two usable values and two that must be refused: a query id with a slash, which would add a
  // segment to the request path, and a feature list that is a JSON array instead of an object.
  const std::map<std::string, std::string> env = {
      {"TAVLIN_X_QID_USER", "NewUserQid_1-a"},
      {"TAVLIN_X_QID_MEDIA", "bad/qid"},
      {"TAVLIN_X_FEATURES_USER", R"({"only_this": true})"},
      {"TAVLIN_X_FEATURES_MEDIA", "[true]"},
  };
  // The lookup is passed in, so the process environment stays untouched. The returned pointers
  // refer to strings owned by env, which outlives the call. No settings file was written to the
  // directory.
  const Settings s = load_settings(dir / "settings.json", [&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(s.x_qid_user, "NewUserQid_1-a");
  EXPECT_EQ(s.x_qid_media, "dexO_2tohK86JDk5nL_lDQ");  // refused: the default stays
  EXPECT_EQ(s.x_features_user, R"({"only_this": true})");
  // The refused "[true]" would have one element; 21 shows that the default set is still in place.
  // The last line pins the size of the other default set, read from a fresh Settings because s has
  // it replaced.
  EXPECT_EQ(parse_json(s.x_features_media).size(), 21u);
  EXPECT_EQ(parse_json(Settings().x_features_user).size(), 12u);
}

// A web host on loopback answering the two GraphQL operations.
struct GraphqlHost {
  LoopbackServer server;
  Settings settings;
  // The paths repeat the default query ids, since settings leaves them unchanged. When a default
  // id changes, these two must change with it, or the requests no longer reach the registered
  // replies.
  std::string user_path = "/i/api/graphql/G3KGOASz96M-Qu0nwmGXNg/UserByScreenName";
  std::string media_path = "/i/api/graphql/dexO_2tohK86JDk5nL_lDQ/UserMedia";

  // Only the address and the bearer are replaced. The bearer is given without its scheme, which
  // the client must add, as the header checks below show.
  GraphqlHost(Reply user, Reply media) {
    settings.x_web_url = server.url();
    settings.x_web_bearer = "AAAAtoken";
    server.reply("GET", user_path, std::move(user));
    server.reply("GET", media_path, std::move(media));
  }
  // For tests about the media call alone: the user lookup answers with the recorded success, so
  // what the test observes comes from the second request.
  GraphqlHost(const std::string& media_answer)
      : GraphqlHost({200, fixture("data/x/graphql-userbyscreenname-sample.json")},
                    {200, media_answer}) {}
};

TEST(MediaAuthed, RecordedAnswers) {
  GraphqlHost host(fixture("data/x/graphql-usermedia-sample.json"));
  test::LogCapture logs;
  auto clock = january_clock();
  // The cookies carry the stray whitespace of a careless paste. Left in, the line feed after
  // csrf-ct0 would end up inside a header value, so both must be trimmed before they are used.
  const ordered_json items = fetch_user_media_authed(
      test::http(), host.settings, clock, "@XDevelopers", " secret-auth ", "csrf-ct0\n", 50);
  ASSERT_EQ(items.size(), 21u);
  EXPECT_EQ(items[0]["id"], "2067064261264986463");  // Jun 2026: in the clock's future
  // A post dated after the current time gets the age 0s, not a negative one.
  EXPECT_EQ(items[0]["age"], "0s");
  for (std::size_t i = 1; i < items.size(); ++i) {
    // Neighbours are compared with >=, not >, because two posts may share the same second.
    EXPECT_GE(items[i - 1]["created_ts"].get<double>(), items[i]["created_ts"].get<double>());
  }
  for (const auto& item : items) {
    // The recorded answers hold the author's screen_name under core, not legacy.
    EXPECT_EQ(item["screen_name"], "XDevelopers");
    EXPECT_TRUE(item["has_media"]);
  }
  const ordered_json& reply = items[1];
  EXPECT_EQ(reply["id"], "2037623826285027567");
  EXPECT_TRUE(reply["is_reply"]);
  EXPECT_EQ(items[6]["n_photo"], 3);
  EXPECT_EQ(items[7]["n_video"], 1);
  // One post can mix kinds: item 7 holds a video and a photo, and each is counted separately.
  EXPECT_EQ(items[7]["n_photo"], 1);
  EXPECT_EQ(items[4]["media"][0]["kind"], "gif");
  EXPECT_EQ(fetch_user_media_authed(test::http(), host.settings, clock, "XDevelopers", "a", "c", 5)
                .size(),
            5u);

  const auto reqs = host.server.requests();
  // Two fetches, two requests each: first the lookup of the account, then its media. The second
  // fetch repeats the lookup, so the id is not remembered between calls.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].target,
            host.user_path + "?" +
                python_query(R"({"screen_name": "XDevelopers"})", host.settings.x_features_user));
  // The test passes no user id, so 2244994945 has to come from the first answer. The order of the
  // keys matters as well, because the whole query string is compared.
  EXPECT_EQ(reqs[1].target, host.media_path + "?" +
                                python_query(R"({"userId": "2244994945", "count": 50,
                    "includePromotedContent": false, "withClientEventToken": false,
                    "withBirdwatchNotes": false, "withVoice": true, "withV2Timeline": true})",
                                             host.settings.x_features_media));
  // A limit of 5 still asks the server for 20 posts and is applied to the answer afterwards, while
  // the limit of 50 above was sent as 50. The trailing %2C makes sure the number ends there.
  EXPECT_NE(reqs[3].target.find("%22count%22%3A%2020%2C"), std::string::npos);
  for (const auto& r : {reqs[0], reqs[1]}) {
    EXPECT_EQ(r.headers.find("Authorization")->second, "Bearer AAAAtoken");
    EXPECT_EQ(r.headers.find("x-csrf-token")->second, "csrf-ct0");
    EXPECT_EQ(r.headers.find("Cookie")->second, "auth_token=secret-auth; ct0=csrf-ct0");
    EXPECT_EQ(r.headers.find("Referer")->second, "https://x.com/XDevelopers/media");
  }
  // The trimmed forms are searched for, so a log line that printed the cookies with their
  // whitespace would be caught too.
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find("secret-auth"), std::string::npos) << line;
    EXPECT_EQ(line.find("csrf-ct0"), std::string::npos) << line;
  }
}

TEST(MediaAuthed, TheDefaultBearerIsXsPublicOneAndIsNeverLogged) {
  // Raw heads: the token's "%3D" must go out as it is written.
  test::RawHttpServer server(
      {test::RawHttpServer::response(200, fixture("data/x/graphql-userbyscreenname-sample.json")),
       test::RawHttpServer::response(200, fixture("data/x/graphql-usermedia-sample.json")),
       test::RawHttpServer::response(401, "{}")});
  // The bearer is left at its default on purpose. The three replies are used in turn: two for the
  // first fetch, and the 401 for the account lookup of the second, which stops there. Hence three
  // heads.
  Settings s;
  s.x_web_url = server.url();
  test::LogCapture logs;
  auto clock = january_clock();
  EXPECT_FALSE(fetch_user_media_authed(test::http(), s, clock, "NASA", "A", "C", 5).empty());
  EXPECT_THROW(fetch_user_media_authed(test::http(), s, clock, "NASA", "A", "C", 5), UserError);
  const auto heads = server.heads();
  ASSERT_EQ(heads.size(), 3u);
  // The line breaks on both sides tie the search to one complete header line, so a token that was
  // shortened, extended or encoded again does not match.
  for (const std::string& head : heads) {
    EXPECT_NE(head.find(std::string("\r\nAuthorization: Bearer ") + X_PUBLIC_WEB_BEARER + "\r\n"),
              std::string::npos)
        << head;
  }
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find("nNwIzUejRCOuH5E6I8xnZz4puTs"), std::string::npos) << line;
  }
}

TEST(MediaAuthed, HeaderSetInOrderOnTheWire) {
  test::RawHttpServer server(
      {test::RawHttpServer::response(200, fixture("data/x/graphql-userbyscreenname-sample.json")),
       test::RawHttpServer::response(200, fixture("data/x/graphql-usermedia-sample.json"))});
  Settings s;
  s.x_web_url = server.url();
  // The scheme is already part of this value and must not be doubled: the expected header reads
  // "Bearer TOKEN", just as the bare token of GraphqlHost also gets exactly one prefix.
  s.x_web_bearer = "Bearer TOKEN";
  auto clock = january_clock();
  (void)fetch_user_media_authed(test::http(), s, clock, "NASA", "A", "C");
  // The text runs to the blank line that closes the head, so a header added by the HTTP library
  // after Host, or a changed order, breaks the comparison.
  const std::string expected =
      "Authorization: Bearer TOKEN\r\nx-csrf-token: C\r\nCookie: auth_token=A; ct0=C\r\n"
      "x-twitter-active-user: yes\r\nx-twitter-auth-type: OAuth2Session\r\n"
      "x-twitter-client-language: en\r\nAccept: */*\r\nUser-Agent: " +
      std::string(BROWSER_USER_AGENT) + "\r\nReferer: https://x.com/NASA/media\r\n\r\n";
  ASSERT_EQ(server.heads().size(), 2u);
  for (const std::string& head : server.heads()) {
    // Steps over the Host line, whose port differs from run to run. The first find lands on the
    // line break before Host, +2 moves to the H, the second find gives the end of that line and
    // the last +2 the start of the next.
    const std::size_t after_host = head.find("\r\n", head.find("\r\nHost: ") + 2) + 2;
    EXPECT_EQ(head.substr(after_host), expected);
  }
  EXPECT_EQ(server.heads()[0].rfind("GET /i/api/graphql/G3KGOASz96M-Qu0nwmGXNg/UserByScreenName?"
                                    "variables=%7B%22screen_name%22%3A%20%22NASA%22%7D&features=",
                                    0),
            0u);
}

// A UserMedia answer holding the given post objects.
std::string media_answer(const std::vector<ordered_json>& posts) {
  ordered_json items = ordered_json::array();
  for (const auto& p : posts) {
    // Rebuilds the nesting of a recorded entry around each post. The posts keep their given order,
    // on which the tests of ties and duplicates rely.
    items.push_back({{"item", {{"itemContent", {{"tweet_results", {{"result", p}}}}}}}});
  }
  ordered_json answer;
  // The number of braces decides the JSON type: a braced list of key and value pairs becomes an
  // object, and one more pair of braces around it makes an array with that object as its only
  // element. Both instructions and entries need to be arrays.
  answer["data"]["user"]["result"]["timeline"]["timeline"]["instructions"] = {
      {{"type", "TimelineAddEntries"}, {"entries", {{{"content", {{"items", items}}}}}}}};
  return answer.dump();
}

ordered_json post(const std::string& id, const std::string& author, const std::string& date,
                  bool with_media, ordered_json extra = ordered_json::object()) {
  // An empty date is passed through as an empty created_at, which counts as no date. Without media
  // the extended_entities key is left out entirely.
  ordered_json legacy = {{"id_str", id}, {"full_text", "post " + id}, {"created_at", date}};
  if (with_media) {
    legacy["extended_entities"]["media"] = {
        {{"type", "photo"}, {"media_url_https", "https://pbs.twimg.com/media/" + id + ".jpg"}}};
  }
  ordered_json p = {{"__typename", "Tweet"}, {"rest_id", id}};
  // An empty author leaves out the whole core branch, so the reader has to fall back to the
  // account that was asked for.
  if (!author.empty()) p["core"]["user_results"]["result"]["legacy"]["screen_name"] = author;
  p["legacy"] = legacy;
  // Applied last, so a key in extra replaces one built above or adds a new one at the top level of
  // the post, beside legacy.
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

TEST(MediaAuthed, WalkKeepsQuotedPostsAndDropsDuplicates) {
  ordered_json outer = post("10", "outer_author", "Mon Jan 05 10:00:00 +0000 2026", true);
  // The quoted post sits inside its container, and is collected after it.
  outer["quoted_status_result"]["result"] =
      post("11", "quoted_author", "Mon Jan 05 10:00:00 +0000 2026", true);
  const std::vector<ordered_json> posts = {
      post("12", "", "Sun Jan 04 10:00:00 +0000 2026", false),  // a copy without media first
      outer,
      post("12", "", "Sun Jan 04 10:00:00 +0000 2026", true),
      post("10", "outer_author", "Mon Jan 05 10:00:00 +0000 2026", true),
      post("13", "x", "Sat Jan 03 10:00:00 +0000 2026", true,
           {{"retweeted_status_result", ordered_json::object()}}),
  };
  GraphqlHost host(media_answer(posts));
  auto clock = january_clock();
  const ordered_json items =
      fetch_user_media_authed(test::http(), host.settings, clock, "NASA", "a", "c");
  // Posts 10 and 11 have the same date and keep the order in which they were collected. Post 12
  // appears once although its first copy has no media: that copy must not mark the id as seen, or
  // the later one with the photo would be lost.
  EXPECT_EQ(ids_of(items), (std::vector<std::string>{"10", "11", "12", "13"}));
  EXPECT_EQ(items[0]["screen_name"], "outer_author");
  EXPECT_EQ(items[1]["screen_name"], "quoted_author");
  EXPECT_EQ(items[1]["url"], "https://x.com/quoted_author/status/11");
  EXPECT_EQ(items[2]["screen_name"], "NASA");
  // The retweeted_status_result of post 13 is an empty object; the presence of the key is enough
  // to mark a retweet.
  EXPECT_TRUE(items[3]["is_retweet"]);

  // Kept in a variable because _walk returns pointers into the tree, which must therefore outlive
  // them.
  const ordered_json tree = ordered_json::parse(media_answer(posts));
  std::vector<std::string> walked;
  for (const ordered_json* p : _walk(tree)) walked.push_back(p->at("rest_id").get<std::string>());
  // The walk reports each post object it meets, in document order and with a container before its
  // quote. Repeated ids and posts without media are still there: six results for four ids.
  // Removing them is left to the fetch.
  EXPECT_EQ(walked, (std::vector<std::string>{"12", "10", "11", "12", "10", "13"}));
}

TEST(MediaAuthed, Failures) {
  const std::string ok_user = fixture("data/x/graphql-userbyscreenname-sample.json");
  const std::string ok_media = fixture("data/x/graphql-usermedia-sample.json");
  // Longer than the 80 characters that are kept of a GraphQL error message, so the cut becomes
  // visible.
  const std::string long_message(100, 'm');
  struct Case {
    const char* name;
    Reply user;
    Reply media;
    std::string message;
  };
  // Each case breaks one of the two calls and leaves the other with a good answer, so the message
  // can only come from the broken one. An error can also arrive with status 200, in the errors
  // list; without a message in it, the text falls back to "feature-flags".
  const std::vector<Case> cases = {
      {"401",
       {401, ""},
       {200, ok_media},
       "X rechazó la sesión — las cookies caducaron o son inválidas. Volvé a copiar auth_token y "
       "ct0 desde x.com."},
      {"403 on the second call",
       {200, ok_user},
       {403, ""},
       "X rechazó la sesión — las cookies caducaron o son inválidas. Volvé a copiar auth_token y "
       "ct0 desde x.com."},
      {"429",
       {429, ""},
       {200, ok_media},
       "X limitó las consultas por ahora — esperá unos minutos."},
      {"404",
       {200, ok_user},
       {404, ""},
       "Endpoint interno de X cambió (404). Usá el botón «Abrir media» por ahora."},
      {"500", {500, ""}, {200, ok_media}, "Error HTTP 500 de la API de X."},
      {"suspended account",
       {200, fixture("data/x/graphql-userbyscreenname-suspended.json")},
       {200, ok_media},
       "No pude resolver @NASA con la sesión (¿cuenta bloqueada o suspendida?)."},
      {"an array",
       {200, "[]"},
       {200, ok_media},
       "No pude resolver @NASA con la sesión (¿cuenta bloqueada o suspendida?)."},
      {"recorded GraphQL error",
       {200, ok_user},
       {200, fixture("data/x/graphql-error-badrequest.json")},
       "La API interna de X cambió (BadRequest: Raw query length 2268 exceeds max allowed 512). "
       "Usá el botón «Abrir media»."},
      {"long error message",
       {200, ok_user},
       {200, ordered_json({{"errors", {{{"message", long_message}}}}}).dump()},
       "La API interna de X cambió (" + long_message.substr(0, 80) +
           "). Usá el botón «Abrir media»."},
      {"error without message",
       {200, ok_user},
       {200, R"({"errors": [{"code": 1}], "data": null})"},
       "La API interna de X cambió (feature-flags). Usá el botón «Abrir media»."},
      {"no post with media",
       {200, ok_user},
       {200, media_answer({post("1", "a", "", false)})},
       "@NASA no devolvió media con tu sesión (¿sin fotos/videos recientes?)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphqlHost host(c.user, c.media);
    auto clock = january_clock();
    try {
      fetch_user_media_authed(test::http(), host.settings, clock, "NASA", "a", "c");
      FAIL() << "no failure";
    } catch (const UserError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }

  // The host would answer correctly, so the refusals below can only come from the check of the
  // arguments. A cookie made of whitespace counts as missing, and one missing cookie is enough.
  GraphqlHost host(ok_media);
  auto clock = january_clock();
  for (const auto& [token, ct0] :
       std::vector<std::pair<std::string, std::string>>{{"", "c"}, {"a", " \t"}, {"", ""}}) {
    try {
      fetch_user_media_authed(test::http(), host.settings, clock, "NASA", token, ct0);
      FAIL();
    } catch (const UserError& e) {
      EXPECT_STREQ(
          e.what(),
          "Faltan las cookies de sesión (auth_token y ct0). Pegalas en «Avanzado (NSFW)».");
    }
  }
  EXPECT_THROW(fetch_user_media_authed(test::http(), host.settings, clock, "NA SA", "a", "c"),
               UserError);
  // Neither a missing cookie nor an invalid name may reach the network. The shared host has seen
  // no request from the four attempts.
  EXPECT_TRUE(host.server.requests().empty());
}

TEST(MediaAuthed, ErrorsBesideDataAreIgnored) {
  ordered_json answer = ordered_json::parse(media_answer({post("7", "a", "", true)}));
  // A list of errors is fatal only when the answer has no data. Here both are present, so the
  // posts are used, whereas the failure table has the same key with data absent or null.
  answer["errors"] = {{{"message", "partial"}}};
  GraphqlHost host(answer.dump());
  auto clock = january_clock();
  EXPECT_EQ(ids_of(fetch_user_media_authed(test::http(), host.settings, clock, "NASA", "a", "c")),
            (std::vector<std::string>{"7"}));
}

TEST(MediaAuthed, HostileAnswers) {
  auto clock = january_clock();
  {
    // 100,000 levels of nesting: refused by the parser, which never recurses that deep.
    const std::string deep =
        "{\"data\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    GraphqlHost host(deep);
    // The parser's own exception reaches the caller here. The public timeline treats the same
    // depth of nesting differently and reports an account without posts.
    EXPECT_THROW(fetch_user_media_authed(test::http(), host.settings, clock, "NASA", "a", "c"),
                 ordered_json::parse_error);
  }
  {
    GraphqlHost host("<html>not json</html>");
    EXPECT_THROW(fetch_user_media_authed(test::http(), host.settings, clock, "NASA", "a", "c"),
                 ordered_json::parse_error);
  }
  // _walk itself takes any depth without recursing.
  ordered_json v = ordered_json::array();
  // Points at the innermost array so far. Each array receives exactly one element, so the vector
  // that holds the target does not grow again and the pointer stays valid while the chain is
  // built.
  ordered_json* level = &v;
  for (int i = 0; i < 100000; ++i) {
    level->push_back(ordered_json::array());
    level = &level->back();
  }
  level->push_back(post("1", "a", "", true));
  // The single post lies under 100,000 arrays, so a count of one proves that the walk got to the
  // bottom.
  EXPECT_EQ(_walk(v).size(), 1u);
}

}  // namespace
}  // namespace tavlin
