// OutcomesJob re-reads, on a thread of its own, the likes and replies of the posts the
// sends promoted, about 1 h, 6 h and 24 h after each send, and stores each reading in
// the growth store. Start-up starts it; it never blocks anything else.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "base/json_text.h"
#include "platform/clock.h"

namespace tavlin {

class GrowthStore;

inline constexpr std::array<std::int64_t, 3> MILESTONES_S = {3600, 21600, 86400};
inline constexpr double POLL_INTERVAL_S = 300;
inline constexpr double LOOKBACK_S = 90000;
inline constexpr double STALE_GRACE_S = POLL_INTERVAL_S * 3;
inline constexpr int OUTCOMES_ACTIONS_PER_CYCLE = 300;

class OutcomesJob {
 public:
  // Reads one post's statistics by its id (the tweet inspector's record); throws on
  // every failure.
  using Fetch = std::function<ordered_json(const std::string& tweet_id)>;

  OutcomesJob(std::shared_ptr<GrowthStore> store, Fetch fetch, std::shared_ptr<Clock> clock);
  // Stops the loop and waits for its thread.
  ~OutcomesJob();
  OutcomesJob(const OutcomesJob&) = delete;
  OutcomesJob& operator=(const OutcomesJob&) = delete;

  // Starts the loop once; without a store nothing starts.
  void start();
  // Ends a waiting loop at once, a running cycle when it is over. A later start does nothing.
  void stop();
  bool started() const;

  // One cycle (the loop's body), public for tests.
  void _tick();

 private:
  void _loop();

  std::shared_ptr<GrowthStore> store_;
  Fetch fetch_;
  std::shared_ptr<Clock> clock_;
  CancelToken stop_;
  mutable std::mutex mutex_;
  std::thread thread_;
  std::set<std::pair<std::string, std::int64_t>> done_;  // the job's thread only
};

}  // namespace tavlin
