// The outcomes job in virtual time on a real growth store file: milestones, the grace
// window, per-post pairs, failed fetches retried, and one thread however often started.
#include "stores/outcomes_job.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "base/utf8.h"
#include "stores/growth_store.h"
#include "stores/sqlite.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

constexpr double T0 = 1'800'000'000;  // an instant in 2027

class OutcomesJobTest : public ::testing::Test {
 protected:
  OutcomesJobTest() { clock->set_frozen(true); }

  void action_at(double ts, const std::string& tweet_id) {
    GrowthAction a;
    a.tweet_id = tweet_id;
    a.target_url = "https://x.com/u/status/" + tweet_id;
    a.ts = ts;
    store->record_action(a);
  }
  void set_now(double seconds) {
    clock->set_wall(Clock::wall_time(std::chrono::duration_cast<Clock::wall_time::duration>(
        std::chrono::duration<double>(seconds))));
  }
  // (tweet id, checked_at) -> (likes, replies) as text ("null" for none)
  std::vector<std::vector<std::string>> outcomes() {
    sqlite::Database db(dir / "tavlin.db");
    auto st = db.prepare(
        "SELECT tweet_id, checked_at, COALESCE(likes, 'null'), COALESCE(replies, 'null'), raw_json "
        "FROM outcomes ORDER BY checked_at, tweet_id");
    std::vector<std::vector<std::string>> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
    return out;
  }
  OutcomesJob::Fetch fetcher() {
    return [this](const std::string& id) {
      std::lock_guard lock(m);
      ++fetches[id];
      if (failing.count(id) != 0) throw std::runtime_error(failure);
      return ordered_json{{"id", id},
                          {"text", "hola"},
                          {"author", "A"},
                          {"screen_name", "a"},
                          {"created_at", "2027-01-01"},
                          {"like_count", likes},
                          {"reply_count", 2}};
    };
  }

  test::TempDir dir;
  std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>();
  std::shared_ptr<GrowthStore> store = std::make_shared<GrowthStore>(clock, dir / "tavlin.db");
  std::mutex m;
  std::map<std::string, int> fetches;
  std::set<std::string> failing;
  std::string failure = "No se pudo conectar";
  ordered_json likes = 5;
};

TEST_F(OutcomesJobTest, MilestonesInsideTheirWindowAreReadOnceAndLateOnesGivenUp) {
  action_at(T0, "111");          // at the first cycle: 1 h + 100 s old
  action_at(T0 - 18000, "222");  // 6 h + 100 s old; its 1 h milestone is long past
  action_at(T0 - 1000, "333");   // 1 h + 1000 s old: too late for 1 h
  action_at(T0 + 3000, "");      // no post id: never read
  OutcomesJob job(store, fetcher(), clock);
  set_now(T0 + 3700);
  job._tick();
  EXPECT_EQ(fetches, (std::map<std::string, int>{{"111", 1}, {"222", 1}}));
  const auto rows = outcomes();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "5");
  EXPECT_EQ(rows[0][3], "2");
  EXPECT_EQ(ordered_json::parse(rows[0][4])["screen_name"], "a");
  // Later cycles inside the same windows read nothing again.
  set_now(T0 + 4000);
  job._tick();
  EXPECT_EQ(fetches["111"], 1);
  // 6 h after the first action: its second reading.
  set_now(T0 + 21700);
  job._tick();
  EXPECT_EQ(fetches["111"], 2);
  EXPECT_EQ(fetches.count("333"), 0u);
}

TEST_F(OutcomesJobTest, FailedFetchIsRetriedUntilTheWindowCloses) {
  action_at(T0, "444");
  failing.insert("444");
  test::LogCapture log;
  OutcomesJob job(store, fetcher(), clock);
  for (double past : {50.0, 350.0, 650.0, 900.0, 901.0}) {
    set_now(T0 + 3600 + past);
    job._tick();
  }
  EXPECT_EQ(fetches["444"], 4);  // still tried at exactly 900 s past the milestone, not after
  EXPECT_EQ(log.count("[INFO] tavlin.outcomes: outcomes: fetch de 444 falló (No se pudo conectar) "
                      "— reintenta el próximo tick"),
            4u);
  EXPECT_TRUE(outcomes().empty());
}

TEST_F(OutcomesJobTest, AFailureOfMegabytesIsLoggedInAFewHundredCharacters) {
  // A parse error that quotes the whole of an 8 MiB answer.
  failure = "parse error: last read: '";
  while (failure.size() < 8u * 1024 * 1024) failure += "ñ";
  action_at(T0, "777");
  failing.insert("777");
  test::LogCapture log;
  OutcomesJob job(store, fetcher(), clock);
  set_now(T0 + 3650);
  job._tick();
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string line = log.lines()[0];
  EXPECT_LT(line.size(), 1000u);
  EXPECT_TRUE(utf8::is_valid(line));
  EXPECT_NE(line.find("parse error: last read: 'ñññ"), std::string::npos);
  EXPECT_NE(line.find("…) — reintenta el próximo tick"), std::string::npos);
}

TEST_F(OutcomesJobTest, ManySendsOfOnePostGiveOneReadingPerMilestone) {
  for (int i = 0; i < 30; ++i) action_at(T0 + i * 20, "555");
  likes = nullptr;
  OutcomesJob job(store, fetcher(), clock);
  set_now(T0 + 3600 + 600 + 10);
  job._tick();
  set_now(T0 + 3600 + 900);
  job._tick();
  EXPECT_EQ(fetches["555"], 1);
  const auto rows = outcomes();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "null");
}

TEST_F(OutcomesJobTest, LoopRunsAtOnceThenEveryPollAndStopEndsTheWait) {
  action_at(T0, "666");
  clock->set_frozen(false);
  set_now(T0 + 3650);
  test::LogCapture log;
  auto job = std::make_unique<OutcomesJob>(store, fetcher(), clock);
  job->start();
  job->start();
  EXPECT_EQ(log.count("OutcomesJob arrancado (poll cada 300s)"), 1u);
  ASSERT_TRUE(clock->await_sleepers(1));
  EXPECT_EQ(fetches["666"], 1);
  const auto t_before = std::chrono::steady_clock::now();
  job.reset();  // stop and join: the 300 s wait ends at once
  EXPECT_LT(std::chrono::steady_clock::now() - t_before, std::chrono::seconds(5));
}

TEST_F(OutcomesJobTest, WithoutAStoreNothingStarts) {
  test::LogCapture log;
  OutcomesJob job(nullptr, fetcher(), clock);
  job.start();
  EXPECT_FALSE(job.started());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace tavlin
