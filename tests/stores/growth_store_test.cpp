// The growth store on real "tavlin.db" files: the whole schema, actions with their
// defaults and the message cut by characters, the newest actions that name a post,
// outcome readings replaced by key, and every failure logged and answered with the
// default, with the engine and the outcomes job writing from their own threads.
#include "stores/growth_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "base/utf8.h"
#include "stores/store_testing.h"
#include "support/log_capture.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t NOW = 1775000000;

class GrowthStoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path path = dir / "tavlin.db";
  std::shared_ptr<test::VirtualClock> clock = test::clock_at(NOW);
  test::LogCapture logs;
  // Declared last because it uses the clock and the path above it. Members are destroyed in
  // reverse order, so the database is closed before its folder goes away.
  std::unique_ptr<GrowthStore> store = std::make_unique<GrowthStore>(clock, path);

  std::string stored_text(std::int64_t id) {
    // Reads through a second connection, so it sees what the store has committed and not what it
    // may hold in memory.
    auto db = test::other_connection(path);
    auto s = db.prepare("SELECT text_sent FROM actions WHERE id = ?1");
    s.bind(1, id);
    return s.step() ? s.text(0) : "<none>";
  }

  // The overview of each post an action since 0 names, by post.
  std::map<std::string, PostOverview> overviews() {
    std::map<std::string, PostOverview> out;
    // The map copies the key before the move assignment empties the post, so using both in one
    // statement is sound.
    for (auto& post : store->post_overviews(0, 1000)) out[post.action.tweet_id] = std::move(post);
    return out;
  }
};

TEST_F(GrowthStoreTest, CreatesAllTablesAndIndexesEmptyAndIdempotently) {
  ASSERT_TRUE(store->is_open());
  // The first store is closed before the second opens the file, so the second start meets a
  // complete schema and must neither fail nor add anything.
  store.reset();
  store = std::make_unique<GrowthStore>(clock, path);  // a second start on the same file
  ASSERT_TRUE(store->is_open());
  auto db = test::other_connection(path);
  // Ordering by rowid lists the objects as they were created, so the text below also fixes the
  // order of creation. SQLite's own objects, such as the automatic index behind a primary key, are
  // filtered out by their prefix.
  auto objects = db.prepare(
      "SELECT type, name, tbl_name FROM sqlite_master "
      "WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
  std::string listing;
  while (objects.step()) {
    listing += objects.text(0) + " " + objects.text(1) + " " + objects.text(2) + "\n";
  }
  EXPECT_EQ(listing,
            "table actions actions\n"
            "index idx_actions_ts actions\n"
            "index idx_actions_tweet actions\n"
            "index idx_actions_tweet_ts actions\n"
            "table outcomes outcomes\n"
            "index idx_outcomes_tweet outcomes\n"
            "table interactions interactions\n"
            "index idx_interactions_handle interactions\n"
            "table own_posts own_posts\n"
            "table drafts drafts\n");
  for (const char* table : {"interactions", "own_posts", "drafts", "actions", "outcomes"}) {
    EXPECT_EQ(test::count_rows(path, (std::string("SELECT COUNT(*) FROM ") + table).c_str()), 0)
        << table;
  }
  // The pk column gives the position inside the key. With the time as its second part, one post
  // can have many readings but just one per moment.
  auto pk = db.prepare("SELECT name FROM pragma_table_info('outcomes') WHERE pk > 0 ORDER BY pk");
  std::string key;
  while (pk.step()) key += pk.text(0) + ";";
  EXPECT_EQ(key, "tweet_id;checked_at;");
  // WAL mode is kept in the database file, so a second connection can ask for it.
  auto mode = db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.text(0), "wal");
  // Rows written by hand take the declared defaults.
  db.exec(
      "INSERT INTO actions (ts) VALUES (1); INSERT INTO drafts (created_ts, text) VALUES (1, 'x')");
  // Each table holds one row, so the join without a condition gives exactly one.
  auto defaults = db.prepare("SELECT a.action_type, a.source, d.status FROM actions a, drafts d");
  ASSERT_TRUE(defaults.step());
  EXPECT_EQ(defaults.text(0) + "," + defaults.text(1) + "," + defaults.text(2),
            "dm_rtxrt,hotkey,pending");
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(GrowthStoreTest, RecordsAnActionWithItsDefaults) {
  store->record_action({.tweet_id = "1790000000000000001",
                        .target_url = "https://x.com/a/status/1790000000000000001",
                        .text_sent = "hola 👋"});
  // A given time replaces the clock, and its fraction is cut: the column gets 1700000000. The
  // action names no post, which is allowed here.
  store->record_action({.ts = 1700000000.75});
  auto db = test::other_connection(path);
  auto s = db.prepare(
      "SELECT ts, action_type, target_handle, tweet_id, target_url, text_sent, source, "
      "typeof(target_handle) FROM actions ORDER BY id");
  ASSERT_TRUE(s.step());
  // No time was given, so it comes from the clock.
  EXPECT_EQ(s.int64(0), NOW);
  EXPECT_EQ(s.text(1), "dm_rtxrt");
  EXPECT_EQ(s.text(2), "");
  EXPECT_EQ(s.text(3), "1790000000000000001");
  EXPECT_EQ(s.text(4), "https://x.com/a/status/1790000000000000001");
  EXPECT_EQ(s.text(5), "hola 👋");
  EXPECT_EQ(s.text(6), "hotkey");
  EXPECT_EQ(s.text(7), "text");  // an empty handle is the empty text, not NULL
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.int64(0), 1700000000);
  EXPECT_EQ(s.text(3), "");
}

TEST_F(GrowthStoreTest, CutsTheMessageByCharactersNeverInsideOne) {
  const std::string emoji = "😀";             // 4 bytes
  const std::string family = "👩‍👧";  // three code points
  struct Case {
    std::string text;
    std::string want;
  };
  const auto times = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // 2500 emoji are 10000 bytes and keep 2000 characters, 8000 bytes, so the limit does not count
  // bytes. In the fifth row the emoji is character 2000 and stays whole. Characters are code
  // points: the joined family is cut after its first one. An invalid byte is stored as the
  // replacement character U+FFFD.
  const Case cases[] = {
      {times("a", 1999), times("a", 1999)},
      {times("a", 2000), times("a", 2000)},
      {times("a", 2001), times("a", 2000)},
      {times(emoji, 2500), times(emoji, 2000)},
      {times("ñ", 1999) + emoji + "tail", times("ñ", 1999) + emoji},
      {times("a", 1999) + family, times("a", 1999) + "👩"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
  };
  std::int64_t id = 0;
  for (const auto& c : cases) {
    store->record_action({.tweet_id = "1", .text_sent = c.text});
    // Ids start at 1 in the new table and each case adds one row, so the counter follows them.
    const std::string got = stored_text(++id);
    EXPECT_EQ(got, c.want) << "case " << id;
    EXPECT_TRUE(utf8::is_valid(got));
    EXPECT_LE(utf8::length(got), MAX_TEXT_SENT_CHARS);
  }
}

TEST_F(GrowthStoreTest, RecentActionsAreTheNewestThatNameAPost) {
  for (int i = 0; i < 400; ++i) {
    // Times run from NOW - 400 to NOW - 1, posts from 1000 to 1399 and row ids from 1 to 400, all
    // rising together, so each can be computed from the position in the result.
    store->record_action({.tweet_id = std::to_string(1000 + i), .ts = NOW - 400.0 + i});
  }
  for (int i = 0; i < 50; ++i) {
    // These are newer than all the rows above. If the limit were applied before the filter on the
    // post, they would take 50 of the 300 places.
    store->record_action({.ts = static_cast<double>(NOW)});  // no post: never returned
  }
  store->record_action({.tweet_id = "old", .ts = NOW - 10000.0});
  {
    auto db = test::other_connection(path);
    // The store writes an empty text for a missing post, so a NULL has to be inserted by hand to
    // check that it is left out as well.
    db.exec("INSERT INTO actions (ts, tweet_id) VALUES (1775000000, NULL)");
  }

  // The window leaves out "old", and the limit cuts the 400 matches to the newest 300. The first
  // is post 1399 with id 400, the last is post 1100 with id 101.
  const auto recent = store->recent_actions_with_tweet_id(NOW - 5000.5, 300);
  ASSERT_EQ(recent.size(), 300u);
  for (std::size_t i = 0; i < recent.size(); ++i) {
    EXPECT_EQ(recent[i].ts, NOW - 1 - static_cast<std::int64_t>(i));
    EXPECT_EQ(recent[i].tweet_id, std::to_string(1399 - i));
    EXPECT_EQ(recent[i].id, 400 - static_cast<std::int64_t>(i));
  }
  // Without a limit argument the answer stops at 200, though 401 actions match.
  EXPECT_EQ(store->recent_actions_with_tweet_id(NOW - 20000).size(), 200u);
  EXPECT_EQ(store->recent_actions_with_tweet_id(NOW - 20000, 1000).size(), 401u);
  // The start of the window is included: the rows at NOW - 2 and NOW - 1 both count.
  EXPECT_EQ(store->recent_actions_with_tweet_id(NOW - 2.0).size(), 2u);
  EXPECT_TRUE(store->recent_actions_with_tweet_id(NOW + 1.0).empty());
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(GrowthStoreTest, OutcomesAreReplacedByKeyAndReadOldestFirst) {
  // The overviews start from the actions, so each post needs one before its readings can be seen.
  for (const char* post : {"42", "7", "9"}) store->record_action({.tweet_id = post});
  store->record_outcome({.tweet_id = "42", .likes = 1, .replies = 0, .checked_at = 300});
  store->record_outcome({.tweet_id = "42",
                         .likes = 9,
                         .replies = std::nullopt,
                         .views = 5,
                         .raw = ordered_json{{"favorite_count", 9}, {"text", "¡Olé! ✨"}},
                         .checked_at = 100.9});
  store->record_outcome({.tweet_id = "42", .likes = 2, .replies = 1, .checked_at = 200});
  // Same post and same moment as the first reading, so the row is replaced: 1 and 0 become 3 and
  // 4.
  store->record_outcome({.tweet_id = "42", .likes = 3, .replies = 4, .checked_at = 300});
  store->record_outcome({.tweet_id = "", .likes = 1});   // no post: nothing written
  store->record_outcome({.tweet_id = "7", .likes = 1});  // now

  auto posts = overviews();
  ASSERT_EQ(posts.size(), 3u);
  // Written in the order 300, 100, 200 and read back by time. The time 100.9 was cut to 100, and a
  // count that was not given stays apart from a count of zero.
  EXPECT_EQ(posts["42"].readings, (std::vector<OutcomeReading>{
                                      {100, 9, std::nullopt, 5},
                                      {200, 2, 1, std::nullopt},
                                      {300, 3, 4, std::nullopt},
                                  }));
  EXPECT_EQ(posts["7"].readings,
            (std::vector<OutcomeReading>{{NOW, 1, std::nullopt, std::nullopt}}));
  EXPECT_TRUE(posts["9"].readings.empty());  // a post never read
  // Three readings of post 42 and one of post 7; the replaced one and the one without a post add
  // nothing.
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM outcomes"), 4);
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM outcomes WHERE tweet_id = ''"), 0);

  auto db = test::other_connection(path);
  auto raw = db.prepare("SELECT raw_json, typeof(raw_json) FROM outcomes ORDER BY checked_at");
  ASSERT_TRUE(raw.step());
  EXPECT_EQ(raw.text(0), R"({"favorite_count":9,"text":"¡Olé! ✨"})");
  ASSERT_TRUE(raw.step());
  // A reading without raw data stores an SQL NULL, not the JSON text "null".
  EXPECT_EQ(raw.text(1), "null");
  EXPECT_TRUE(logs.lines().empty());
}

// The summary takes the newest reading that tells each part, falls back to the handle of the
// latest send's address, and stays empty for what nothing tells.
TEST_F(GrowthStoreTest, ASummaryTellsThePostsHandleAndTextFromItsReadingsOrItsAddress) {
  // 131 characters, above the 120 that a summary keeps.
  const std::string long_text = std::string(130, 'a') + "ñ";
  store->record_action({.tweet_id = "1", .target_url = "https://x.com/from_url/status/1"});
  store->record_outcome({.tweet_id = "1",
                         .raw = ordered_json{{"screen_name", "old"}, {"text", "viejo"}},
                         .checked_at = 100});
  // The newest raw reading has a handle but an empty text. The two parts are looked up separately,
  // so the text comes from the older reading while the handle comes from this one.
  store->record_outcome({.tweet_id = "1",
                         .raw = ordered_json{{"screen_name", "nasa"}, {"text", ""}},
                         .checked_at = 300});
  store->record_outcome({.tweet_id = "1", .likes = 3, .checked_at = 400});  // no raw reading
  store->record_action({.tweet_id = "2", .target_url = "https://x.com/i/status/2"});
  store->record_action({.tweet_id = "3", .target_url = "https://x.com/a/status/3", .ts = 10});
  // Sent later than the action at time 10, so its address gives the handle. The query after the
  // post number must not disturb that.
  store->record_action({.tweet_id = "3", .target_url = "https://x.com/tavlin_demo/status/3?s=20"});
  store->record_outcome({.tweet_id = "3",
                         .raw = ordered_json{{"screen_name", "?"}, {"text", long_text}},
                         .checked_at = 200});
  store->record_action({.tweet_id = "4", .target_url = "no es una dirección"});
  store->record_outcome({.tweet_id = "4",
                         .raw = ordered_json{{"screen_name", "dos palabras"}, {"text", "hola"}},
                         .checked_at = 200});
  store->record_action({.tweet_id = "5"});  // no address, never read

  const struct {
    const char* id;
    PostSummary want;
  } cases[] = {
      {"1", {"nasa", "viejo"}},  // the handle of the newest, the text of the newest with one
      {"2", {"", ""}},           // x.com/i/status names no one, and nothing was read
      {"3", {"tavlin_demo", std::string(120, 'a')}},  // "?" tells nothing: the address does
      {"4", {"", "hola"}},                            // a name that cannot be a handle tells none
      {"5", {"", ""}},
  };
  auto posts = overviews();
  // Checked before the lookups below, because operator[] on a map adds an empty overview for a
  // missing post, which would pass for the cases that expect nothing.
  EXPECT_EQ(posts.size(), std::size(cases));
  for (const auto& c : cases) EXPECT_EQ(posts[c.id].summary, c.want) << c.id;
  EXPECT_TRUE(logs.lines().empty());
  store->close();
  // A closed store answers with the empty default and does not throw.
  EXPECT_TRUE(store->post_overviews(0, 1000).empty());
}

TEST_F(GrowthStoreTest, AReadingThatIsNotJsonTextIsLoggedAndNotStored) {
  store->record_action({.tweet_id = "42"});
  // The two bytes are not valid UTF-8, and ordered_json throws when asked to write them as text.
  // The store has to turn that exception into a log line.
  store->record_outcome({.tweet_id = "42", .raw = ordered_json{{"text", "\xff\xfe"}}});
  EXPECT_TRUE(logs.contains("[ERROR] tavlin.growth_store: GrowthStore.record_outcome falló"));
  const auto posts = store->post_overviews(0, 10);
  ASSERT_EQ(posts.size(), 1u);
  // The post is still listed because of its action; the failed reading left no row behind.
  EXPECT_TRUE(posts[0].readings.empty());
}

TEST_F(GrowthStoreTest, AnUnopenableFileLeavesTheStoreWithoutADatabase) {
  store.reset();
  struct Case {
    const char* name;
    fs::path target;
    const char* reason;
  };
  // Starts with the text of a real SQLite header but goes on with bytes that do not fit one.
  // SQLite opens files lazily and notices this at the first statement, so is_open() must depend on
  // more than the open call.
  test::write_file(dir / "damaged.db", "SQLite format 3" + std::string(4096, '\x7f'));
  fs::create_directories(dir / "folder.db");
  const Case cases[] = {
      {"damaged file", dir / "damaged.db", "file is not a database"},
      {"folder in place of the file", dir / "folder.db", "unable to open database file"},
      {"missing folder", dir / "missing" / "tavlin.db", "unable to open database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own store, so the single line expected below must not be mixed with
    // those of the case before.
    logs.clear();
    GrowthStore s(clock, c.target);
    EXPECT_FALSE(s.is_open());
    s.record_action({.tweet_id = "1"});
    s.record_outcome({.tweet_id = "1", .likes = 1});
    EXPECT_TRUE(s.recent_actions_with_tweet_id(0).empty());
    EXPECT_TRUE(s.post_overviews(0, 10).empty());
    s.close();
    const auto lines = logs.lines();
    // One line for the failed opening. The four operations and close() after it add none, so a
    // store without a database does not fill the log.
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(
        lines[0].find(std::string("[ERROR] tavlin.growth_store: GrowthStore no disponible (") +
                      c.reason + ") — datos del pivote deshabilitados"),
        std::string::npos)
        << lines[0];
  }
}

TEST_F(GrowthStoreTest, EveryOperationLogsItsOwnFailureAndAClosedStoreIsSilent) {
  // The tables vanish behind the back of an open store, so each operation reaches the database and
  // fails there, rather than at an earlier check.
  test::other_connection(path).exec("DROP TABLE actions; DROP TABLE outcomes");
  const test::FailingOps ops = {
      {"GrowthStore.record_action falló", [&] { store->record_action({.tweet_id = "1"}); }},
      {"GrowthStore.recent_actions_with_tweet_id falló",
       [&] { EXPECT_TRUE(store->recent_actions_with_tweet_id(0).empty()); }},
      {"GrowthStore.record_outcome falló",
       [&] { store->record_outcome({.tweet_id = "1", .likes = 1}); }},
      {"GrowthStore.post_overviews falló",
       [&] { EXPECT_TRUE(store->post_overviews(0, 10).empty()); }},
  };
  test::expect_each_logs_its_failure(logs, "tavlin.growth_store", ops, "no such table");
  store->close();
  // Closing twice must be harmless.
  store->close();
  logs.clear();
  // The same operations that failed loudly above now find the store closed: they return their
  // defaults and log nothing.
  for (const auto& [message, op] : ops) op();
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(GrowthStoreTest, ALockedDatabaseFailsTheWriteAndLogsIt) {
  // The short lock timeout keeps the test quick, since both writes below wait for it to run out.
  store = std::make_unique<GrowthStore>(clock, path, std::chrono::milliseconds(20));
  auto other = test::other_connection(path);
  // Takes the write lock at once, without writing anything, and keeps it until the COMMIT.
  other.exec("BEGIN IMMEDIATE");
  store->record_action({.tweet_id = "1"});
  store->record_outcome({.tweet_id = "1", .likes = 1});
  EXPECT_TRUE(logs.contains("GrowthStore.record_action falló"));
  EXPECT_TRUE(logs.contains("GrowthStore.record_outcome falló"));
  EXPECT_EQ(logs.count("database is locked"), 2u);
  other.exec("COMMIT");
  store->record_action({.tweet_id = "1"});
  // One action, not two: the write that failed was dropped and is not repeated when the lock is
  // free. The same store goes on working after the failure.
  EXPECT_EQ(store->recent_actions_with_tweet_id(0).size(), 1u);
}

TEST_F(GrowthStoreTest, TheEngineAndTheOutcomesJobShareTheStoreFromTheirThreads) {
  constexpr int senders = 4;
  constexpr int each = 100;
  std::atomic<bool> done{false};
  std::thread job([&] {
    std::int64_t round = 0;
    while (!done) {
      for (const auto& a : store->recent_actions_with_tweet_id(0, 20)) {
        // The fixed time means that later rounds hit the same keys and replace their rows, so the
        // table cannot grow beyond one reading per post.
        store->record_outcome({.tweet_id = a.tweet_id, .likes = round, .checked_at = 1000.0});
      }
      ++round;
    }
  });
  std::vector<std::thread> engine;
  for (int w = 0; w < senders; ++w) {
    engine.emplace_back([&, w] {
      for (int i = 0; i < each; ++i) {
        // Sender w uses the numbers from w * 100 to w * 100 + 99, so no two actions share a post.
        store->record_action({.tweet_id = std::to_string(w * each + i), .text_sent = "✨"});
      }
    });
  }
  for (auto& t : engine) t.join();
  // Set after the senders have been joined, so the job competes with them for their whole run.
  // Joining the job before this would wait forever.
  done = true;
  job.join();
  // All 400 actions must be there; a write lost to the other threads would lower the count.
  EXPECT_EQ(store->recent_actions_with_tweet_id(0, 1000).size(),
            static_cast<std::size_t>(senders * each));
  // An upper bound only, because the job reads the newest 20 actions per round and may pass over
  // some posts.
  EXPECT_LE(test::count_rows(path, "SELECT COUNT(*) FROM outcomes"), senders * each);
  // A lock conflict or misuse between the threads would be logged by the store and show up here.
  EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
}  // namespace tavlin
