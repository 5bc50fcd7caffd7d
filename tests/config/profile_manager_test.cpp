// The profile manager on real files: loading with the backup, atomic saves, profiles,
// counters with the daily cap and batched saves, and counting from several threads.
#include "config/profile_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "config/secure_store.h"
#include "support/log_capture.h"
#include "support/save_failures.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using json = ordered_json;

using test::local_time;

// Runs a ProfileManager against real files in a temporary folder and compares three things: the
// configuration in memory, the JSON text on disk and the captured log lines. Each test first
// arranges config.json and its .bak by hand, then calls make(), which loads them, and drives the
// manager through its edits, counters and saves. Calling make() again on the same folder stands
// for a restart, because only the files carry state across. Failures are provoked by blocking the
// temporary file or limiting file size, to see what memory and disk keep. Time comes from a
// virtual clock fixed in Madrid, so daily counts do not depend on the machine.
class ProfileManagerTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the zone must be set before the clock below
  // calls local_time, and dir must exist before path and bak are built from it.
  test::TzGuard tz{"Europe/Madrid"};
  test::TempDir dir;
  fs::path path = dir / "config.json";
  fs::path bak = dir / "config.json.bak";
  std::shared_ptr<SecureStore> secure = std::make_shared<SecureStore>();
  std::shared_ptr<test::VirtualClock> clock =
      std::make_shared<test::VirtualClock>(local_time(2026, 3, 28, 22));

  // Reads secure when called, so a test may replace the store first. Managers built in one test
  // share its files, store and clock.
  std::unique_ptr<ProfileManager> make() {
    return std::make_unique<ProfileManager>(path, secure, clock, 1234);
  }
  // Parses afresh on each call, so it shows what is on disk now. A missing or broken file throws
  // and fails the test.
  json file(const fs::path& p) const { return json::parse(test::read_file(p)); }
};

TEST_F(ProfileManagerTest, NoFilesGiveDefaultsAndWriteNothing) {
  test::LogCapture log;
  auto m = make();
  EXPECT_EQ(m->config()->profiles[0].name, "Perfil 1");
  // Loading alone must not create config.json; the first file appears with the first save.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProfileManagerTest, MissingConfigIsRestoredFromTheBackup) {
  test::write_file(bak, R"({"profiles": [{"name": "guardado"}], "total_count": 7})");
  const std::string backup_before = test::read_file(bak);
  test::LogCapture log;
  auto m = make();
  EXPECT_EQ(m->config()->profiles[0].name, "guardado");
  // Only a save cut between its two renames leaves the backup without config.json.
  EXPECT_TRUE(log.contains(
      "[WARNING] tavlin.profiles: config.json faltaba tras un guardado interrumpido — restaurado "
      "desde backup"));
  EXPECT_FALSE(log.contains("corrupto"));
  // The restore happens during loading, before any save(): config.json is back with the count 7,
  // and the backup was copied rather than consumed.
  EXPECT_EQ(file(path)["total_count"], 7);
  EXPECT_EQ(test::read_file(bak), backup_before);
}

TEST_F(ProfileManagerTest, UnusableFilesAreReportedAndKeptUntilTheNextSave) {
  std::string huge_name;
  // One kind of damage: a label for the failure trace and the function that puts the bad file at
  // the given path.
  struct row {
    std::string name;
    std::function<void(const fs::path&)> write;
  };
  const std::vector<row> rows = {
      {"invalid JSON", [](const fs::path& p) { test::write_file(p, "{\"profiles\": [}"); }},
      {"truncated",
       [](const fs::path& p) { test::write_file(p, R"({"profiles": [{"name": "a"}], "hot)"); }},
      {"wrong type",
       [](const fs::path& p) { test::write_file(p, R"({"sound_frequency": "alto"})"); }},
      {"null list", [](const fs::path& p) { test::write_file(p, R"({"emoji_pool": null})"); }},
      {"not an object", [](const fs::path& p) { test::write_file(p, "[1, 2]"); }},
      {"not UTF-8", [](const fs::path& p) { test::write_file(p, "{\"theme\": \"\xff\xfe\"}"); }},
      {"deep nesting",
       [](const fs::path& p) {
         // The brackets balance, so this is valid JSON syntax; the loader has to cope with the
         // depth and still report a single error.
         test::write_file(p, std::string(100000, '[') + std::string(100000, ']'));
       }},
      {"huge",
       [](const fs::path& p) {
         test::write_file(p, "{}");
         // One byte over the bound, the smallest size that must be refused.
         fs::resize_file(p, MAX_CONFIG_FILE_BYTES + 1);  // sparse: costs no disk
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The previous row's save left both files behind. With no backup to fall back on, the loader
    // has to end at the defaults.
    fs::remove(path);
    fs::remove(bak);
    r.write(path);
    // The size stands in for the content in the checks below, which spares reading the huge file
    // into memory.
    const auto size = fs::file_size(path);
    test::LogCapture log;
    auto m = make();
    EXPECT_EQ(log.count("Error cargando " + path.string()), 1u);
    EXPECT_EQ(m->config()->hotkey, "right_click");
    EXPECT_EQ(fs::file_size(path), size);  // the unusable file stays
    m->save();
    EXPECT_EQ(fs::file_size(bak), size);  // moved aside by the first save
    EXPECT_EQ(file(path)["hotkey"], "right_click");
  }
}

TEST_F(ProfileManagerTest, UnusableConfigWithAGoodBackupLoadsTheBackup) {
  test::write_file(path, "garbage");
  test::write_file(bak, R"({"profiles": [{"name": "bueno"}]})");
  test::LogCapture log;
  auto m = make();
  EXPECT_EQ(m->config()->profiles[0].name, "bueno");
  // Exactly one error: config.json failed and the backup was read without complaint.
  EXPECT_EQ(log.count("Error cargando"), 1u);
  EXPECT_TRUE(log.contains("config.json corrupto — restaurado desde backup"));
  EXPECT_EQ(file(path)["profiles"][0]["name"], "bueno");
  // The restore must not rotate the damaged file into the backup's place, or the only good copy
  // would be lost.
  EXPECT_EQ(file(bak)["profiles"][0]["name"], "bueno");
}

TEST_F(ProfileManagerTest, SaveRotatesTheBackupAndAFailedSaveKeepsEverything) {
  // Two saves are needed to see the rotation: the first has no earlier config.json to move aside,
  // the second moves "light" into the backup and writes "sepia".
  auto m = make();
  m->update([](AppConfig& c) { c.theme = "light"; });
  m->save();
  m->update([](AppConfig& c) { c.theme = "sepia"; });
  m->save();
  EXPECT_EQ(file(path)["theme"], "sepia");
  EXPECT_EQ(file(bak)["theme"], "light");
  EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));

  // The temporary file cannot be written (a folder stands in its place): the error is
  // logged, memory and both files stay as they were.
  fs::create_directory(dir / "config.json.tmp");
  const std::string before = test::read_file(path), before_bak = test::read_file(bak);
  m->update([](AppConfig& c) { c.theme = "blue"; });
  test::LogCapture log;
  // save() reports a failure in the log and returns, unlike commit(), which throws SaveFailed and
  // drops the edit.
  m->save();
  EXPECT_TRUE(log.contains("[ERROR] tavlin.profiles: Error guardando config:"));
  EXPECT_EQ(m->config()->theme, "blue");
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_EQ(test::read_file(bak), before_bak);
  fs::remove(dir / "config.json.tmp");
  // The failed save left "blue" in memory, so once the path is free a plain retry writes it
  // without repeating the edit.
  m->save();
  EXPECT_EQ(file(path)["theme"], "blue");
}

TEST_F(ProfileManagerTest, CountersSaveEveryFifthSendAndOnFlush) {
  auto m = make();
  // Four sends stay below the batch of five, so they live in memory only; a crash here would lose
  // them.
  for (int i = 0; i < 4; ++i) m->increment_counter();
  EXPECT_FALSE(fs::exists(path));
  m->increment_counter();
  EXPECT_EQ(file(path)["total_count"], 5);
  EXPECT_EQ(file(path)["profiles"][0]["counter"], 5);
  EXPECT_EQ(m->pending_saves(), 0);
  m->increment_counter();
  m->flush();
  EXPECT_EQ(file(path)["total_count"], 6);
  // Deleting the file makes an unwanted write visible: if flush() saved with nothing pending,
  // config.json would come back.
  fs::remove(path);
  m->flush();  // nothing pending: no save
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(m->config()->session_count, 6);
  m->reset_session();
  // Only the session count restarts; the total of 6 is kept.
  EXPECT_EQ(m->config()->session_count, 0);
  EXPECT_EQ(m->config()->total_count, 6);
}

TEST_F(ProfileManagerTest, ASendsCountsStayWhenTheirSaveFailsAndAreSavedLater) {
  auto m = make();
  m->increment_counter();
  m->flush();
  const std::string saved = test::read_file(path);
  test::LogCapture log;
  {
    // The block lasts until the end of this scope, so the flush after it can succeed.
    test::BlockedTemporaryFile blocked(path);
    for (int i = 0; i < 5; ++i) m->increment_counter();  // the fifth send's save fails
    EXPECT_EQ(log.count("[ERROR] tavlin.profiles: Error guardando config:"), 1u);
    EXPECT_EQ(m->config()->total_count, 6);  // the sends were made: they stay counted
    EXPECT_EQ(test::read_file(path), saved);
    // After a failure the pending count is set one short of the batch, so the very next send
    // reaches it and retries instead of waiting for five more.
    EXPECT_EQ(m->pending_saves(), SAVE_EVERY_N_EXECUTIONS - 1);
    m->increment_counter();  // the next send tries again
    EXPECT_EQ(log.count("[ERROR] tavlin.profiles: Error guardando config:"), 2u);
    // flush() tells its caller about the failure through its result, and the sends stay pending
    // for a later try.
    EXPECT_FALSE(m->flush());
    EXPECT_GT(m->pending_saves(), 0);
  }
  EXPECT_TRUE(m->flush());
  // 1 flushed at the start, 5 whose save failed and 1 retry make 7, so no send was lost or counted
  // twice.
  EXPECT_EQ(file(path)["total_count"], 7);
  EXPECT_EQ(file(path)["profiles"][0]["counter"], 7);
}

TEST_F(ProfileManagerTest, AnEditWhoseSaveFailsIsNotApplied) {
  auto m = make();
  m->commit([](AppConfig& c) {
    c.theme = "light";
    return true;
  });
  // Below the batch size, so the file still says 0 while memory says 1. Undoing a failed edit must
  // return to this state in memory, not to the file's.
  m->increment_counter();  // a count not yet saved
  const std::string saved = test::read_file(path);
  for (const bool size_limit : {false, true}) {
    SCOPED_TRACE(size_limit ? "file size limit" : "blocked temporary file");
    test::LogCapture log;
    // Optionals let one loop body hold either kind of failure and release it before the checks,
    // which need a working disk.
    std::optional<test::BlockedTemporaryFile> blocked;
    std::optional<test::FileSizeLimit> limit;
    if (size_limit) {
      limit.emplace(64);
    } else {
      blocked.emplace(path);
    }
    try {
      m->commit([](AppConfig& c) {
        c.theme = "sepia";
        c.profiles[0].name = "nuevo";
        return true;
      });
      // Reached only if commit() returned normally, which would otherwise let the test pass
      // without a failure.
      ADD_FAILURE() << "the save did not fail";
    } catch (const SaveFailed& e) {
      EXPECT_EQ(std::string(e.what()).rfind("No se pudo guardar la configuración: ", 0), 0u)
          << e.what();
    }
    // Both go through the same save-or-refuse rule as commit(), so neither the new profile nor the
    // zeroed counter may remain.
    EXPECT_THROW(m->add_profile(), SaveFailed);
    EXPECT_THROW(m->reset_counter(0), SaveFailed);
    limit.reset();
    blocked.reset();
    EXPECT_EQ(m->config()->theme, "light");
    EXPECT_EQ(m->config()->profiles.size(), 1u);
    EXPECT_EQ(m->config()->profiles[0].name, "Perfil 1");
    EXPECT_EQ(m->config()->profiles[0].counter, 1);  // the unsaved count is kept
    EXPECT_EQ(test::read_file(path), saved);
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
    // A second manager reads the files as a restart would, confirming that the refused "sepia" did
    // not reach the disk.
    EXPECT_EQ(make()->config()->theme, "light");
  }
  // Nothing to change: nothing written, nothing refused.
  test::BlockedTemporaryFile blocked(path);
  // An edit that returns false asks for no save, so the blocked file does not matter and the
  // current configuration comes back.
  EXPECT_EQ(m->commit([](AppConfig&) { return false; })->theme, "light");
}

TEST_F(ProfileManagerTest, ASaveCutBetweenItsRenamesIsToldApartFromADamagedFile) {
  auto m = make();
  for (const char* theme : {"a", "b", "c"}) {
    m->commit([&](AppConfig& c) {
      c.theme = theme;
      return true;
    });
  }
  // The manager goes first, so that nothing but the files is left when they are rearranged by
  // hand.
  m.reset();
  // The files the save of "c" leaves when it is cut after its first rename: the backup
  // holds the state before ("b"), the temporary file the new one, config.json is missing.
  const std::string newest = test::read_file(path);
  fs::remove(path);
  test::write_file(dir / "config.json.tmp", newest);
  ASSERT_EQ(file(bak)["theme"], "b");
  {
    test::LogCapture log;
    // The loader takes "b" from the backup although the temporary file holds the newer "c": a
    // leftover temporary file is not used as a source.
    EXPECT_EQ(make()->config()->theme, "b");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(
        log.contains("[WARNING] tavlin.profiles: config.json faltaba tras un guardado "
                     "interrumpido — restaurado desde backup"));
    EXPECT_EQ(file(path)["theme"], "b");
  }
  // A damaged config.json is still told as such.
  test::write_file(path, R"({"theme": )");
  {
    test::LogCapture log;
    EXPECT_EQ(make()->config()->theme, "b");
    EXPECT_TRUE(log.contains("config.json corrupto — restaurado desde backup"));
    EXPECT_FALSE(log.contains("interrumpido"));
  }
}

TEST_F(ProfileManagerTest, AConfigurationFilledToEveryBoundSavesAndLoadsBack) {
  // U+0001 is written as a six-byte escape, the most any code point takes in the file.
  const auto fill = [](std::size_t n) { return std::string(n, '\x01'); };
  // A key file to seal the cookies with, as a user's entry seals them.
  secure = std::make_shared<SecureStore>(
      std::vector<std::shared_ptr<KeyStore>>{std::make_shared<FileKeyStore>(dir / "secret.key")});
  // Builds a fresh sealed cookie of the greatest length per call. It captures secure by reference,
  // so it uses the store with the key file set just above.
  const auto cookie = [&] { return *SessionCookie::entered(fill(MAX_COOKIE_CHARS), *secure); };
  auto m = make();
  m->commit([&](AppConfig& c) {
    c.profiles.clear();
    for (int i = 0; i < MAX_PROFILES; ++i) {
      Profile p;
      p.name = fill(MAX_NAME_CHARS);
      p.links.assign(MAX_LINKS, fill(MAX_LINK_CHARS));
      c.profiles.push_back(std::move(p));
    }
    c.templates.assign(MAX_TEMPLATES, fill(MAX_TEMPLATE_CHARS));
    c.template_names.assign(MAX_TEMPLATES, fill(MAX_NAME_CHARS));
    c.template_groups.assign(MAX_TEMPLATES, fill(MAX_NAME_CHARS));
    c.emoji_pool.assign(MAX_EMOJIS, fill(MAX_EMOJI_CHARS));
    c.window_guard_keywords.assign(MAX_GUARD_KEYWORDS, fill(MAX_GUARD_KEYWORD_CHARS));
    // Distinct, as the loader keeps the first spelling of each account.
    for (std::size_t i = 0; i < MAX_TIMELINE_ACCOUNTS; ++i) {
      // Two digits replace the last two filler characters, so account 7 ends in "07" and the name
      // is still exactly MAX_NAME_CHARS long. This gives distinct names for up to 100 accounts.
      c.timeline_accounts.push_back(fill(MAX_NAME_CHARS - 2) + char('0' + i / 10) +
                                    char('0' + i % 10));
    }
    c.recent_accents.assign(MAX_RECENT_ACCENTS, "#ABCDEF");
    c.sound_wav_path = fill(MAX_PATH_CHARS);
    for (std::string* text : {&c.hotkey, &c.theme, &c.sound_mode, &c.accent_preset, &c.language}) {
      *text = fill(MAX_SETTING_CHARS);
    }
    c.timeline_auth_token = cookie();
    c.timeline_ct0 = cookie();
    c.daily_date = "2026-03-28";
    return true;
  });
  const auto size = fs::file_size(path);
  EXPECT_GT(size, WORST_CASE_CONFIG_BYTES * 9 / 10);  // the fill is near the worst case
  EXPECT_LE(size, WORST_CASE_CONFIG_BYTES);
  // The loader refuses files above this bound, so the largest configuration that can be saved must
  // stay below it, or a save could not be loaded again.
  EXPECT_LT(size, MAX_CONFIG_FILE_BYTES);
  test::LogCapture log;
  json saved = m->config()->to_dict();
  json loaded = make()->config()->to_dict();
  EXPECT_TRUE(log.lines().empty());
  // The loader knows six languages; every other value comes back as it was written.
  EXPECT_EQ(loaded["language"], "es");
  // The filler is not a known language and falls back to "es", so this key is dropped on both
  // sides before the rest is compared.
  saved.erase("language");
  loaded.erase("language");
  EXPECT_TRUE(saved == loaded);
}

TEST_F(ProfileManagerTest, DailyCountRollsOverOnANewLocalDay) {
  auto m = make();
  m->increment_counter();
  EXPECT_EQ(m->config()->daily_date, "2026-03-28");
  // 22:00 + 3 h crosses midnight on the night the clocks go forward in Madrid.
  clock->advance(3 * 3600);
  m->increment_counter();
  EXPECT_EQ(m->config()->daily_date, "2026-03-29");
  // The second send starts the new day at 1 instead of reaching 2, while the total runs on across
  // days.
  EXPECT_EQ(m->config()->daily_count, 1);
  EXPECT_EQ(m->config()->total_count, 2);
}

TEST_F(ProfileManagerTest, DailyRemaining) {
  auto m = make();
  // With the cap off, as by default, there is no remaining number at all, which differs from 0
  // left.
  EXPECT_EQ(m->daily_remaining(), std::nullopt);
  struct row {
    std::int64_t count;
    const char* date;
    std::int64_t remaining;
  };
  // A count of 400 uses up the cap only on its own day; dated the day before, it leaves all 400. A
  // count of 450 gives 0, not -50, and 10 leaves 390.
  for (const row& r : std::vector<row>{{400, "2026-03-28", 0},
                                       {400, "2026-03-27", 400},
                                       {450, "2026-03-28", 0},
                                       {10, "2026-03-28", 390}}) {
    m->update([&](AppConfig& c) {
      c.daily_cap_enabled = true;
      c.daily_cap = 400;
      c.daily_count = r.count;
      c.daily_date = r.date;
    });
    EXPECT_EQ(m->daily_remaining(), r.remaining) << r.count << " " << r.date;
  }
}

TEST_F(ProfileManagerTest, TakingASendBack) {
  auto m = make();
  m->update([](AppConfig& c) {
    c.total_count = 9;
    c.daily_count = 3;
    c.daily_date = "2026-03-27";
  });
  m->decrement_counter();  // the profile's counter is 0: nothing changes, no save
  EXPECT_EQ(m->config()->total_count, 9);
  EXPECT_FALSE(fs::exists(path));
  // The stale count of 3 from 27 March is replaced by 1, and the total goes from 9 to 10; taking
  // the send back gives daily 0 and total 9.
  m->increment_counter();  // today: daily 1, counter 1
  m->decrement_counter();
  EXPECT_EQ(m->config()->profiles[0].counter, 0);
  EXPECT_EQ(m->config()->total_count, 9);
  EXPECT_EQ(m->config()->daily_count, 0);
  EXPECT_EQ(file(path)["total_count"], 9);
  // Taking a send back saves at once instead of waiting for a batch, which also writes the
  // increment that was pending.
  EXPECT_EQ(m->pending_saves(), 0);
  // An earlier day's count is left alone.
  m->update([](AppConfig& c) {
    c.profiles[0].counter = 2;
    c.daily_date = "2026-03-01";
    c.daily_count = 5;
  });
  m->decrement_counter();
  EXPECT_EQ(m->config()->daily_count, 5);
  EXPECT_THROW(m->decrement_counter(3), std::out_of_range);
  EXPECT_THROW(m->reset_counter(-1), std::out_of_range);
  m->reset_counter();
  EXPECT_EQ(m->config()->profiles[0].counter, 0);
}

TEST_F(ProfileManagerTest, AddingAndRemovingProfiles) {
  auto m = make();
  ASSERT_TRUE(m->add_profile());
  ASSERT_TRUE(m->add_profile());
  EXPECT_EQ(m->profiles().back().name, "Perfil 3");
  EXPECT_EQ(m->config()->active_profile, 0);
  EXPECT_EQ(file(path)["profiles"].size(), 3u);
  EXPECT_TRUE(m->remove_profile(1));
  // The new name comes from the number of profiles, not from the names in use: two remain, so the
  // next is "Perfil 3" again. Identity therefore rests on uid.
  EXPECT_EQ(m->add_profile()->name, "Perfil 3");  // names may repeat
  while (m->add_profile()) {
  }
  EXPECT_EQ(m->profiles().size(), 10u);
  EXPECT_FALSE(m->add_profile());

  // With four profiles and the fourth selected, removing it selects the third.
  while (m->profiles().size() > 4) m->remove_profile(0);
  m->switch_profile(3);
  const auto third = m->profiles()[2].uid;
  // Without an argument the selected profile is removed; index 3 no longer exists, so the
  // selection moves to 2.
  EXPECT_TRUE(m->remove_profile());
  EXPECT_EQ(m->active_profile().uid, third);
  // The third of four selected; removing the first keeps number 2 (the former fourth).
  m->add_profile();
  const auto fourth = m->profiles()[3].uid;
  m->switch_profile(2);
  EXPECT_TRUE(m->remove_profile(0));
  EXPECT_EQ(m->config()->active_profile, 2);
  EXPECT_EQ(m->active_profile().uid, fourth);
  // An index outside the list is ignored and the selection stays, where the counter methods throw
  // out_of_range.
  m->switch_profile(99);
  EXPECT_EQ(m->config()->active_profile, 2);
  EXPECT_FALSE(m->remove_profile(7));
  while (m->profiles().size() > 1) m->remove_profile(0);
  // The last profile cannot be removed, so the list is not left empty.
  EXPECT_FALSE(m->remove_profile());
}

TEST_F(ProfileManagerTest, ExecutionProfileRotatesOnlyAmongProfilesWithALink) {
  auto m = make();
  m->add_profile();
  m->add_profile();
  m->update([](AppConfig& c) {
    c.rotate_profiles = true;
    c.profiles[1].links = {"https://x.com/a/status/1"};
  });
  // Only profile 1 has a link, yet the selected profile 0 is expected: with fewer than two
  // candidates there is no rotation and the selection is used.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(m->execution_profile().uid, m->profiles()[0].uid);
  m->update([](AppConfig& c) { c.profiles[2].links = {"  ", "https://x.com/b/status/2"}; });
  // Profile 2's current link is blank: still only one candidate.
  EXPECT_EQ(m->execution_profile().uid, m->profiles()[0].uid);
  // Makes the second link current, which gives profile 2 a usable link and brings the candidates
  // to two.
  m->update([](AppConfig& c) { c.profiles[2].link_index = 1; });
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(m->execution_profile().uid);
  // Exact equality checks both directions: each candidate turned up in the 200 draws, and the
  // selected profile 0, which has no link, did not.
  EXPECT_EQ(seen, (std::set<std::uint64_t>{m->profiles()[1].uid, m->profiles()[2].uid}));
}

TEST_F(ProfileManagerTest, ASendIsCreditedToItsOwnProfileAfterEdits) {
  auto m = make();
  m->add_profile();
  m->add_profile();
  // A copy, not a reference, so the uid outlives the edits to the list. After the removal below
  // the same profile sits at index 1.
  const Profile used = m->profiles()[2];
  m->remove_profile(0);  // the list shifts while the send runs
  m->increment_counter(used.uid);
  EXPECT_EQ(m->profiles()[1].counter, 1);
  EXPECT_EQ(m->profiles()[0].counter, 0);
  m->remove_profile(1);
  m->increment_counter(used.uid);  // its profile is gone: only the totals count it
  EXPECT_EQ(m->profiles()[0].counter, 0);
  EXPECT_EQ(m->config()->total_count, 2);
}

TEST_F(ProfileManagerTest, ConcurrentCountingEditingAndSavingLosesNothing) {
  auto m = make();
  constexpr int threads = 6, per_thread = 200;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        // Threads 0 and 3 also edit and save while the other four only count, so
        // whole-configuration edits compete with increments.
        if (t % 3 == 0) {
          m->update([&](AppConfig& c) { c.theme = "t" + std::to_string(i); });
          m->save();
        }
        m->increment_counter();
        (void)m->daily_remaining();
        (void)m->config()->profiles[0].link();
      }
    });
  }
  // Every thread must finish before the flush, which writes the sends still pending so that the
  // file can be compared too.
  for (auto& th : pool) th.join();
  m->flush();
  // 6 threads of 200 sends make 1200. An edit or save working from a stale copy would overwrite
  // increments and leave less.
  EXPECT_EQ(m->config()->total_count, threads * per_thread);
  EXPECT_EQ(file(path)["total_count"], threads * per_thread);
  EXPECT_EQ(file(path)["profiles"][0]["counter"], threads * per_thread);
}

}  // namespace
}  // namespace tavlin
