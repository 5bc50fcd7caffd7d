// The statistics, growth, sound test, template check and window guard operations through
// the loopback transport, on store files the engine's sends and the stores' own writes
// filled, with the CSV export read back by python3's csv module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "engine/compose.h"
#include "sound/wav.h"
#include "support/temp_dir.h"
#include "tools_fixture.h"

namespace tavlin::test {
namespace {

// Drives the operations as a client of the running bridge would: a test fills the stores through
// the engine or by direct records, calls an operation over HTTP and compares the JSON that comes
// back, often its key order too. The fixture's config, engine, stores and clock are shared
// objects, so what a test changes in them shows in the next call without a restart. Tests that
// swap one of the Api's parts instead drop client, server and Api and build them again around the
// same stores. Dates and counts are exact because time comes from a clock the test can freeze and
// move.
const std::string LINK = "https://x.com/promo/status/123";

class StatsBridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The profile's name is what the statistics tests expect to read back for engine sends. The
    // minimum interval is off because one test sends twice only a second apart, and the window
    // guard and the sound are off so that neither has a say in a send.
    pm->update([](AppConfig& c) {
      c.profiles[0].name = "Principal";
      c.profiles[0].links = {LINK};
      c.templates = {"Mirá esto\n{LINK}"};
      c.remove_watermark = true;
      c.sound_enabled = false;
      c.window_guard_enabled = false;
      c.min_interval_enabled = false;
    });
    with_title();
  }

  // The bridge again, this time with the fake desktop's window title.
  void with_title() {
    // Taken down from the outside in: the client talks to the server, and the server holds the
    // Api. The client must also be made anew afterwards, since port and token belong to one
    // server.
    client.reset();
    server.reset();
    api.reset();
    // The same config, engine and stores go into the new Api, so only the title source differs
    // from the bridge that the base fixture built.
    ApiParts parts{pm, engine, sound, secure, stats, growth, clock};
    parts.window_title = fake.desktop().window_title;
    api = std::make_shared<Api>(with_inert_services(std::move(parts), data_dir()), APP_VERSION,
                                nullptr, 7);
    server = std::make_unique<HttpBridge>(api, web_dir(), _prepare_index(web_dir(), APP_VERSION));
    client = std::make_unique<BridgeClient>(server->port(), server->token());
  }

  // One whole send through the engine's gate on the fake desktop.
  void send() {
    // Read before the trigger, so that the wait below can tell this send from earlier ones.
    // ASSERT_TRUE returns from the function it stands in, which is why this helper has to stay
    // void.
    const auto before = pm->config()->total_count;
    engine->_trigger();
    // Until the bridge has heard of the send's end, the last thing the worker does with it.
    ASSERT_TRUE(eventually([&] {
      // The count alone is not enough: it can rise while the worker is still finishing, and a test
      // that went on then could meet a half-recorded send or have its next trigger come too early.
      return pm->config()->total_count > before && !engine->is_executing() &&
             !api->state()["executing"].get<bool>();
    }));
  }

  // The clock's time as whole Unix seconds, the unit in which the stores are given their
  // timestamps. With the clock frozen, repeated calls give the same value, so expected times can
  // be computed from it.
  std::int64_t now_s() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch())
        .count();
  }
};

TEST_F(StatsBridgeTest, SeriesFollowTheEnginesSendsAndRecordedDays) {
  clock->set_frozen(true);  // sends at 15:30 today
  send();
  clock->advance(1);  // past the gate's repeat window
  send();
  // Taken after the one-second step, so the recorded entries lie at 15:30:01 on their days, in the
  // same hour slot as the sends.
  const auto now = static_cast<double>(now_s());
  stats->record("Otro", now - 86400);       // yesterday
  stats->record("Otro", now - 3 * 86400);   // three days ago
  stats->record("Otro", now - 9 * 86400);   // the week before
  stats->record("Otro", now - 10 * 86400);  // the week before
  stats->record("Otro", now - 11 * 86400);  // the week before
  stats->record("Principal", now, true);    // a rehearsal: counted nowhere

  // Five days reach from the 16th to the 20th, today included, and days without sends appear with
  // 0. The total is 1 + 1 + 2 = 4; the entries 9 to 11 days old fall outside.
  const auto daily = call("stats_daily", {5});
  EXPECT_EQ(keys_of(daily), (std::vector<std::string>{"ok", "days", "max", "total"}));
  EXPECT_EQ(daily["days"],
            ordered_json::parse(R"([{"date":"2026-12-16","n":0},{"date":"2026-12-17","n":1},
              {"date":"2026-12-18","n":0},{"date":"2026-12-19","n":1},
              {"date":"2026-12-20","n":2}])"));
  EXPECT_EQ(daily["max"], 2);
  EXPECT_EQ(daily["total"], 4);
  EXPECT_EQ(call("stats_daily")["days"].size(), 30u);

  // Two days mean today and yesterday. The entry from three days ago is at the same hour, so a
  // third day slipping in would be caught, as would a window that is too short.
  const auto hours = call("stats_hours", {2});
  EXPECT_EQ(keys_of(hours), (std::vector<std::string>{"ok", "hours", "max", "total"}));
  ASSERT_EQ(hours["hours"].size(), 24u);
  EXPECT_EQ(hours["hours"][15], 3);  // today's two and yesterday's, all at 15:30
  EXPECT_EQ(hours["total"], 3);
  EXPECT_EQ(hours["max"], 3);

  // Principal has its two engine sends; the rehearsal recorded for it would have made three.
  const auto profiles = call("stats_profiles", {30});
  EXPECT_EQ(keys_of(profiles), (std::vector<std::string>{"ok", "profiles", "total"}));
  EXPECT_EQ(profiles["profiles"], ordered_json::parse(R"([{"profile":"Otro","n":5},
              {"profile":"Principal","n":2}])"));
  EXPECT_EQ(profiles["total"], 7);

  const auto totals = call("stats_totals");
  // This week holds today's two, yesterday's and the one from three days ago, so 4; the week
  // before holds the three at 9, 10 and 11 days. The delta is 4 - 3 = 1, and 1/3 is 33.3 percent,
  // given as 33.
  EXPECT_EQ(totals, ordered_json::parse(R"({"ok":true,"today":2,"week":4,"prev_week":3,
              "all_time":7,"delta":1,"delta_pct":33})"));
  EXPECT_EQ(keys_of(totals), (std::vector<std::string>{"ok", "today", "week", "prev_week",
                                                       "all_time", "delta", "delta_pct"}));

  struct streak_case {
    ordered_json goal;
    int streak;
  };
  // Counts back from today over 2, 1, 0 sends. Goal 1 is met today and yesterday and stops at the
  // empty 18th, so 2; goal 2, here as text, is met only today; goal 3 not even today. An
  // unreadable or null goal gives 2 as well, so it too stops at the empty day.
  for (const auto& c : std::vector<streak_case>{{1, 2}, {"2", 1}, {3, 0}, {"x", 2}, {nullptr, 2}}) {
    SCOPED_TRACE(c.goal.dump());
    // The array is spelled out because braces around a single JSON value can copy that value
    // instead of wrapping it, depending on the compiler.
    EXPECT_EQ(call("stats_streak", ordered_json::array({c.goal})),
              (ordered_json{{"ok", true}, {"streak", c.streak}, {"today", 2}}));
  }
}

TEST_F(StatsBridgeTest, WeekWithoutAPreviousOneHasNoPercent) {
  send();
  const auto totals = call("stats_totals");
  EXPECT_EQ(totals["delta"], 1);
  // The previous week is 0, so there is nothing to divide by: the answer is null, not 0 or 100,
  // while the plain delta is still 1 - 0 = 1.
  EXPECT_TRUE(totals["delta_pct"].is_null());
}

#ifndef _WIN32  // python3, the reader here, is a Linux program that Wine's cmd cannot start
TEST_F(StatsBridgeTest, ExportIsCsvThatPythonReadsBack) {
  clock->set_frozen(true);
  send();
  const auto now = static_cast<double>(now_s());
  // These names hold what CSV has to quote: double quotes, a comma and a line break, besides
  // letters outside ASCII. The entry without a profile comes back as a dash.
  stats->record("Perfil \"uno\", ñandú", now - 3600);
  stats->record("dos\nlíneas", now - 7200);
  stats->record(std::nullopt, now - 10800);
  stats->record("viejo", now - 40 * 86400);  // outside the 30 days asked for

  // No window is set here, so the answer carries the file's name and text itself; with a window it
  // carries a path instead. The four rows are the send and the three recent entries.
  const auto r = call("stats_export", {30});
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"ok", "rows", "name", "csv"}));
  EXPECT_EQ(r["rows"], 4);
  const auto file = dir / "export.csv";
  write_file(file, r["csv"].get<std::string>());
  const auto out = dir / "parsed.json";
  // newline='' leaves line ends to the csv module, which the name with a line break inside needs.
  // Strict decoding makes python fail on bad UTF-8, and the exit status then fails the assertion
  // below.
  const std::string cmd =
      "python3 -c \"import csv,json,sys; "
      "f=open(sys.argv[1],newline='',encoding='utf-8',errors='strict'); "
      "json.dump(list(csv.reader(f)),open(sys.argv[2],'w'))\" '" +
      file.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Rows run from oldest to newest: 15:30 less three, two and one hours, then the send itself.
  EXPECT_EQ(parse_json(read_file(out)), ordered_json::parse(R"([["fecha","perfil"],
      ["2026-12-20 12:30:00","—"],["2026-12-20 13:30:00","dos\nlíneas"],
      ["2026-12-20 14:30:00","Perfil \"uno\", ñandú"],["2026-12-20 15:30:00","Principal"]])"));
  // Without a number of days the 40-day-old entry is exported too.
  const auto all = call("stats_export");
  EXPECT_EQ(all["rows"], 5);
}
#endif

TEST_F(StatsBridgeTest, ExportWithAWindowWritesWhereTheSaveDialogSays) {
  clock->set_frozen(true);
  send();
  stats->record("Perfil ñ", static_cast<double>(now_s() - 60));
  const auto window = std::make_shared<FakeWindow>();
  api->set_window(window);
  const auto file = dir / "elegido.csv";

  // The fake dialog's answer has to be set before the call, because the operation asks for the
  // path while it runs.
  window->answer_with(file);
  const auto saved = call("stats_export", {30});
  EXPECT_EQ(keys_of(saved), (std::vector<std::string>{"ok", "rows", "path"}));
  EXPECT_EQ(saved["rows"], 2);
  EXPECT_EQ(saved["path"], file.string());
  // Compared byte for byte: a header row, CRLF line ends, no byte order mark, and no quotes around
  // names that do not need them.
  EXPECT_EQ(read_file(file),
            "fecha,perfil\r\n2026-12-20 15:29:00,Perfil ñ\r\n"
            "2026-12-20 15:30:00,Principal\r\n");
  ASSERT_EQ(window->dialogs().size(), 1u);
  EXPECT_EQ(window->dialogs()[0].kind, "save");
  EXPECT_EQ(window->dialogs()[0].title, "Exportar estadísticas");
  EXPECT_EQ(window->dialogs()[0].default_name, "tavlin-envios.csv");

  window->answer_with(std::nullopt);  // the user cancelled: nothing written
  // The file from the first export has to go, or its presence would hide whether the cancelled one
  // wrote anything.
  std::filesystem::remove(file);
  EXPECT_EQ(call("stats_export"), ordered_json::parse(R"({"ok":false,"cancel":true})"));
  EXPECT_FALSE(std::filesystem::exists(file));

  window->answer_with(dir / "no-such-folder" / "x.csv");  // the write fails: told, not ok
  const auto failed = call("stats_export");
  EXPECT_EQ(failed["ok"], false);
  EXPECT_NE(failed["error"].get<std::string>().find("No se pudo escribir"), std::string::npos);
}

TEST_F(StatsBridgeTest, GrowthPostsCarryTheirMilestoneReadingsLatestFirst) {
  clock->set_frozen(true);
  send();  // the engine records the action for post 123
  const auto t = now_s();
  // Two sends of the same post make one entry with the later time, t - 7200, although the earlier
  // one is recorded last.
  growth->record_action({.tweet_id = "456", .target_url = "u", .ts = double(t - 7200)});
  growth->record_action({.tweet_id = "456", .target_url = "u", .ts = double(t - 9000)});  // once
  growth->record_action({.tweet_id = "789",
                         .target_url = "https://x.com/tavlin_demo/status/789",
                         .ts = double(t - 3600)});
  // An action without a post id gives no entry: the list below has 123, 789 and 456 only.
  growth->record_action({.tweet_id = "", .target_url = "u", .ts = double(t - 60)});
  growth->record_action({.tweet_id = "999", .ts = double(t - 40 * 86400)});  // too old
  // Replies are half the likes in whole numbers, so 4 gives 2 and 30 gives 15; the expected
  // readings rely on that.
  const auto reading = [&](const char* id, std::int64_t at, std::int64_t likes) {
    growth->record_outcome(
        {.tweet_id = id, .likes = likes, .replies = likes / 2, .checked_at = double(at)});
  };
  // Milestones count from the post's own send: 3700 s is just past 1 h (3600), 22000 s just past 6
  // h (21600) and 90000 s is 25 h. The first reading in a window is the one shown.
  reading("123", t + 3700, 4);          // 1 h
  reading("123", t + 3800, 5);          // a second one in the same window: not shown
  reading("123", t + 22000, 10);        // 6 h
  reading("123", t + 90000, 30);        // 24 h
  reading("789", t - 3600 + 22000, 8);  // 6 h only, earlier than 123's latest
  // One second after the 24 h reading, so it does not replace that one but does move latest_at to
  // t + 90001. Its raw record is the source of the handle and the text.
  growth->record_outcome({.tweet_id = "123",
                          .likes = 30,
                          .raw = ordered_json{{"screen_name", "nasa"}, {"text", "Hola mundo"}},
                          .checked_at = double(t + 90001)});

  const auto r = call("growth_posts");
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"ok", "posts"}));
  const auto& posts = r["posts"];
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(keys_of(posts[0]), (std::vector<std::string>{"tweet_id", "url", "sent_at", "readings",
                                                         "handle", "text", "latest_at"}));
  // Ordered by latest reading: 123 at t + 90001, then 789 at t - 3600 + 22000 = t + 18400, then
  // 456, which has none.
  EXPECT_EQ(posts[0]["tweet_id"], "123");
  EXPECT_EQ(posts[0]["url"], "https://x.com/i/status/123");
  EXPECT_EQ(posts[0]["sent_at"], t);
  EXPECT_EQ(posts[0]["latest_at"], t + 90001);
  // The reading's own screen name is shown, not the account in the profile's link.
  EXPECT_EQ(posts[0]["handle"], "nasa");
  EXPECT_EQ(posts[0]["text"], "Hola mundo");
  EXPECT_EQ(posts[0]["readings"],
            (ordered_json{{"1h", {{"checked_at", t + 3700}, {"likes", 4}, {"replies", 2}}},
                          {"6h", {{"checked_at", t + 22000}, {"likes", 10}, {"replies", 5}}},
                          {"24h", {{"checked_at", t + 90000}, {"likes", 30}, {"replies", 15}}}}));
  EXPECT_EQ(posts[1]["tweet_id"], "789");
  EXPECT_TRUE(posts[1]["readings"]["1h"].is_null());
  EXPECT_EQ(posts[1]["readings"]["6h"]["likes"], 8);
  EXPECT_TRUE(posts[1]["readings"]["24h"].is_null());
  EXPECT_EQ(posts[1]["handle"], "tavlin_demo");  // from the send's address: nothing read tells it
  EXPECT_TRUE(posts[1]["text"].is_null());
  EXPECT_EQ(posts[2]["tweet_id"], "456");    // no reading yet: last
  EXPECT_EQ(posts[2]["sent_at"], t - 7200);  // its latest send
  EXPECT_TRUE(posts[2]["latest_at"].is_null());
  EXPECT_TRUE(posts[2]["handle"].is_null());
  EXPECT_TRUE(posts[2]["text"].is_null());
  // The second argument limits the number of posts. With 60 days the 40-day-old post 999 joins the
  // three.
  EXPECT_EQ(call("growth_posts", {30, 1})["posts"].size(), 1u);
  EXPECT_EQ(call("growth_posts", {60})["posts"].size(), 4u);
}

TEST_F(StatsBridgeTest, TemplateCheckGivesIssuesAndTheWorstCaseLength) {
  struct row {
    std::string text;
    std::vector<std::string> issues_nonempty;  // empty: no issue expected
    std::string longest;
    std::size_t length;
  };
  // With the " !" after it this makes 279 + 2 = 281, one past the limit of 280, so this is the row
  // that must report over.
  const std::string long_option(279, 'a');
  // The longest text keeps its placeholders as written, while the length counts what would fill
  // them: "ver " and an address are 4 + 23 = 27, and "#100 " with two emoji of weight 2 is 5 + 4 =
  // 9.
  const std::vector<row> rows = {
      {"{hola|buenas tardes} mundo", {}, "buenas tardes mundo", 19},
      {"ver " + LINK, {}, "ver " + LINK, 27},  // an address counts 23
      {"{x|" + long_option + "} !", {}, long_option + " !", 281},
      {"{LINK}", {}, "{LINK}", 23},                             // the profile's link goes in
      {"#{RT} {EMOJI}{EMOJI}", {}, "#{RT} {EMOJI}{EMOJI}", 9},  // "#100 " and 🔥🔥, the widest
  };
  pm->update([](AppConfig& c) {
    // The next send would be number 100, so the {RT} row counts three digits, not two.
    c.total_count = 99;
    c.emoji_pool = {"✨", "🔥", "⚡"};
  });
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const auto c = call("template_check", {r.text});
    EXPECT_EQ(keys_of(c), (std::vector<std::string>{"ok", "issues", "longest", "message", "length",
                                                    "text_length", "limit", "over", "unknown"}));
    EXPECT_TRUE(c["issues"].empty());
    EXPECT_EQ(c["longest"], r.longest);
    EXPECT_EQ(c["length"], r.length);
    EXPECT_EQ(c["limit"], 280);
    EXPECT_EQ(c["over"], r.length > 280);
  }
  // An unclosed brace, an unopened one, an empty pair and an empty option. A faulty template is a
  // finding, not a failed call, so ok stays true.
  for (const char* broken : {"{a|b", "a}b", "{}", "{a||b}"}) {
    SCOPED_TRACE(broken);
    const auto c = call("template_check", {broken});
    EXPECT_TRUE(c["ok"]);
    EXPECT_FALSE(c["issues"].empty());
  }
  EXPECT_EQ(call("template_check")["length"], 0);

  // With the footer on, the worst case bounds every message the preview composes.
  pm->update([](AppConfig& c) {
    c.remove_watermark = false;
    c.templates = {"Mirá {esto|este post} {EMOJI}\n{LINK}"};
  });
  const auto worst = call("template_check", {"Mirá {esto|este post} {EMOJI}\n{LINK}"});
  // The text alone comes to 41: 17 for the first line with its longer option and an emoji, 1 for
  // the line break and 23 for the link. More than 43 is possible only if the footer is counted.
  EXPECT_GT(worst["length"].get<std::size_t>(), 23u + 20u);
  EXPECT_TRUE(worst["message"].get<std::string>().ends_with("\n" + LINK));  // the link stays last
  std::size_t seen = 0;
  // Previews choose their options anew each time, so many are drawn to meet the longest
  // combination. The two checks after the loop say that the bound is never passed and that it is
  // actually reached, so it is not merely generous.
  for (int i = 0; i < 200; ++i) {
    const auto text = call("preview_message")["text"].get<std::string>();
    seen = std::max(seen, tco_len(Settings{}, text));
  }
  EXPECT_LE(seen, worst["length"].get<std::size_t>());
  EXPECT_EQ(seen, worst["length"].get<std::size_t>());  // the longest footer lines do come up

  // The text's own share: the same message without the footer, which then counts nothing.
  const std::size_t own = worst["text_length"].get<std::size_t>();
  EXPECT_GT(worst["length"].get<std::size_t>(), own);
  pm->update([](AppConfig& c) { c.remove_watermark = true; });
  const auto bare = call("template_check", {"Mirá {esto|este post} {EMOJI}\n{LINK}"});
  EXPECT_EQ(bare["text_length"], own);
  EXPECT_EQ(bare["length"], own);
}

TEST_F(StatsBridgeTest, TemplateCheckNamesThePlaceholdersNoSendWouldFill) {
  struct row {
    std::string text;
    std::vector<std::string> unknown;
  };
  // Known names match in any letter case. An unknown one is listed once, where it first appears,
  // and is found inside a spintax option too; a brace group counts as a name only when it is made
  // of plain ASCII letters.
  const std::vector<row> rows = {
      {"{LINK} {link} {Emoji} {RT} {fecha} {HORA} {zufall}", {}},
      {"Hola {NOMBRE}, mirá {LINKS} {NOMBRE}", {"{NOMBRE}", "{LINKS}"}},
      {"{hola|chau} {a b} {1} {} {x_y} {ÁREA}", {}},  // spintax, blanks, digits, non-ASCII
      {"{{EMOJIS}|x} {Saludo}", {"{EMOJIS}", "{Saludo}"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // The vector is converted as a whole, so an empty one is compared as [] and not as null.
    EXPECT_EQ(call("template_check", {r.text})["unknown"], ordered_json(r.unknown));
  }
}

TEST_F(StatsBridgeTest, WindowGuardProbeReadsTheTitleAfterTheBoundedDelay) {
  struct row {
    std::vector<std::string> keywords;
    std::string title;
    bool accepted;
  };
  // An empty list falls back to the built-in keywords; a list of one's own takes their place, so
  // with kitty alone a browser title is refused.
  const std::vector<row> rows = {
      {{}, "Inicio / X — Mozilla Firefox", true},
      {{}, "Terminal", false},
      {{"kitty"}, "kitty: ~/work", true},
      {{"kitty"}, "Mozilla Firefox", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    pm->update([&](AppConfig& c) { c.window_guard_keywords = r.keywords; });
    fake.set_title(r.title);
    const auto p = call("window_guard_probe", {0});
    EXPECT_EQ(keys_of(p), (std::vector<std::string>{"ok", "title", "accepted", "guard_enabled",
                                                    "default_keywords", "keywords"}));
    EXPECT_EQ(p["title"], r.title);
    EXPECT_EQ(p["accepted"], r.accepted);
    EXPECT_EQ(p["default_keywords"], r.keywords.empty());
    // The guard is off, yet accepted is still worked out: the probe tells what the guard would
    // decide.
    EXPECT_FALSE(p["guard_enabled"]);
    // With no keywords of one's own the list in the answer is the built-in one, which this test
    // does not pin down.
    if (!r.keywords.empty()) {
      EXPECT_EQ(p["keywords"], r.keywords);
    }
  }
  // The title is the one in front after the pause: the second read.
  fake.set_titles({std::string("antes"), std::string("después")});
  struct delay_case {
    ordered_json asked;
    double slept;
  };
  // The delay is held between 0 and 10 seconds: 99 becomes 10 and -4 becomes 0, while null takes
  // the default of 3. The clock adds up what it was asked to sleep, so the difference is this
  // call's share.
  for (const auto& d : std::vector<delay_case>{{2.5, 2.5}, {99, 10}, {-4, 0}, {nullptr, 3}}) {
    SCOPED_TRACE(d.asked.dump());
    const double before = clock->slept();
    const auto p = call("window_guard_probe", ordered_json::array({d.asked}));
    EXPECT_DOUBLE_EQ(clock->slept() - before, d.slept);
    EXPECT_TRUE(p["ok"]);
  }
  fake.set_title(std::nullopt);
  EXPECT_EQ(call("window_guard_probe", {0}),
            (ordered_json{{"ok", false}, {"error", "No se pudo leer la ventana activa"}}));
}

// What a 16-bit mono image sounds like: its length, its loudest sample as a share of full
// scale and its pitch from the sign changes.
struct Heard {
  double seconds = 0;
  double peak = 0;
  double hertz = 0;
};
// Checks the format first, because the sample arithmetic below holds only for two bytes per sample
// and a single channel.
Heard listen(const std::vector<std::uint8_t>& image) {
  const WavInfo info = parse_wav(image);
  EXPECT_EQ(info.bits_per_sample, 16);
  EXPECT_EQ(info.channels, 1);
  const std::size_t n = info.data_size / 2;
  Heard out;
  out.seconds = static_cast<double>(n) / info.sample_rate;
  int changes = 0;
  std::int16_t before = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = info.data_offset + 2 * i;
    // WAV samples are little-endian: the low byte comes first, and the cast brings back the sign,
    // so FF FF is 65535 and then -1.
    const auto v = static_cast<std::int16_t>(image[at] | (image[at + 1] << 8));
    out.peak = std::max(out.peak, std::abs(v) / 32767.0);
    // The first sample has no predecessor and is skipped. Zero counts as positive, so touching
    // zero from above is no change.
    if (i > 0 && (v >= 0) != (before >= 0)) ++changes;
    before = v;
  }
  // A cycle has two sign changes: 440 Hz for 0.25 s is 110 cycles, about 220 changes, and 220 /
  // 0.5 = 440. One change more or less shifts that by 2 Hz, hence the tolerance in the tests.
  out.hertz = changes / (2 * out.seconds);
  return out;
}

TEST_F(StatsBridgeTest, SoundTestsPlayWhatTheCardChoseEvenWithTheSoundOff) {
  const auto player = std::make_shared<FakeSoundPlayer>();
  client.reset();
  server.reset();
  api.reset();
  // The manager asks for the config at each call of this function and does not keep a copy; the
  // lambda holds its own share of pm. The fake player keeps the images it is given, so the test
  // can measure them.
  sound = std::make_shared<SoundManager>([p = pm] { return p->config(); }, player);
  api = std::make_shared<Api>(
      with_inert_services(ApiParts{pm, engine, sound, secure, stats, growth, clock}, data_dir()),
      APP_VERSION, nullptr, 7);
  server = std::make_unique<HttpBridge>(api, web_dir(), _prepare_index(web_dir(), APP_VERSION));
  client = std::make_unique<BridgeClient>(server->port(), server->token());
  ASSERT_FALSE(pm->config()->sound_enabled);

  EXPECT_EQ(call("sound_test_beep", {440, 250, 0.5}), (ordered_json{{"ok", true}}));
  // The answer may come before the sound has reached the player, so the test waits; the assertion
  // also guards the index on the next line.
  ASSERT_TRUE(eventually([&] { return player->images().size() == 1; }));
  const Heard beep = listen(player->images()[0]);
  EXPECT_NEAR(beep.seconds, 0.25, 0.001);
  EXPECT_NEAR(beep.peak, 0.5, 0.01);
  EXPECT_NEAR(beep.hertz, 440, 10);

  const auto wav = dir / "tono.wav";
  // Written at full volume, so the peak of 0.25 measured below can only come from the volume in
  // the request; the pitch has to survive the scaling.
  const auto image = _generate_beep_wav(1000, 100, 1.0);
  write_file(wav, std::string(image.begin(), image.end()));
  EXPECT_EQ(call("sound_test_wav", {wav.string(), 0.25}), (ordered_json{{"ok", true}}));
  ASSERT_TRUE(eventually([&] { return player->images().size() == 2; }));
  const Heard file = listen(player->images()[1]);
  EXPECT_NEAR(file.peak, 0.25, 0.01);
  EXPECT_NEAR(file.hertz, 1000, 20);

  const auto missing = call("sound_test_wav", {(dir / "none.wav").string()});
  EXPECT_EQ(missing["ok"], false);
  EXPECT_NE(missing["error"].get<std::string>().find("No se encontró el archivo WAV"),
            std::string::npos);
  EXPECT_EQ(call("sound_test_wav"), (ordered_json{{"ok", true}}));  // nothing chosen: silence
  EXPECT_EQ(player->images().size(), 2u);
}

// Every operation answers a record with "ok" first, also with closed stores, no window
// title and arguments of the wrong kind; the transport never answers an error.
TEST_F(StatsBridgeTest, EveryAnswerIsARecordEvenWhenThingsAreWrong) {
  struct row {
    const char* op;
    ordered_json args;
    bool ok;
  };
  // Uses the client directly to see the HTTP status as well as the body. It captures by reference,
  // so after the rebuild further down it talks to the new bridge.
  const auto check = [&](const std::vector<row>& rows) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.op) + " " + r.args.dump());
      const auto reply = client->call(r.op, r.args);
      ASSERT_EQ(reply.status, 200) << reply.text;
      ASSERT_TRUE(reply.body.is_object());
      EXPECT_EQ(reply.body.begin().key(), "ok");
      EXPECT_EQ(reply.body["ok"], r.ok);
      if (!r.ok) {
        EXPECT_TRUE(reply.body["error"].is_string());
      }
    }
  };
  // Numbers out of range are bounded and still answered, while values of the wrong kind give an
  // error text. The streak is the exception: it accepts even an object as its goal.
  check({
      {"stats_daily", {"abc"}, false},
      {"stats_daily", {{{"a", 1}}}, false},
      {"stats_daily", {-5}, true},  // bounded to one day
      {"stats_daily", {1e300}, true},
      {"stats_hours", {ordered_json::array()}, false},
      {"stats_profiles", {true}, false},
      {"stats_streak", {{{"a", 1}}}, true},  // counts as goal 0
      {"stats_export", {"x"}, false},
      {"growth_posts", {1, "x"}, false},
      {"sound_test_beep", {"agudo"}, false},
      {"sound_test_beep", {440, 100, "fuerte"}, false},
      {"sound_test_wav", {42}, false},
      {"template_check", {ordered_json::array()}, false},
      {"window_guard_probe", {"pronto"}, false},
  });
  EXPECT_EQ(call("stats_daily", {-5})["days"].size(), 1u);

  stats->close();
  growth->close();
  std::vector<row> closed;
  // Called without arguments, so the closed store is the only reason left to fail, also for the
  // streak that took a wrong argument above.
  for (const char* op : {"stats_daily", "stats_hours", "stats_profiles", "stats_totals",
                         "stats_streak", "stats_export", "growth_posts"}) {
    closed.push_back({op, ordered_json::array(), false});
  }
  check(closed);
  EXPECT_EQ(call("stats_totals")["error"], "Estadísticas no disponibles");

  // A bridge built without the desktop's title and without stores at all.
  client.reset();
  server.reset();
  api.reset();
  // Sound, statistics and growth are null here and window_title is left unset, so the operations
  // must notice a part that was never there, not just one that was closed.
  api = std::make_shared<Api>(
      with_inert_services(ApiParts{pm, engine, nullptr, secure, nullptr, nullptr, clock},
                          data_dir()),
      APP_VERSION, nullptr, 7);
  server = std::make_unique<HttpBridge>(api, web_dir(), _prepare_index(web_dir(), APP_VERSION));
  client = std::make_unique<BridgeClient>(server->port(), server->token());
  check({{"stats_daily", ordered_json::array(), false},
         {"growth_posts", ordered_json::array(), false},
         {"sound_test_beep", ordered_json::array(), false},
         {"window_guard_probe", {0}, false}});
}

}  // namespace
}  // namespace tavlin::test
