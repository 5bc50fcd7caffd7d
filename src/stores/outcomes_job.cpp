/*
 * Polls the growth store from one background thread and fetches a post's statistics once a send of
 * it reaches each milestone age. Every cycle lists the recent sends anew, and a set of post and
 * milestone pairs carries what is settled from one cycle to the next. That set lives in memory
 * alone, so a new job starts with it empty.
 */
#include "stores/outcomes_job.h"

#include <chrono>

#include "base/errors.h"
#include "base/logging.h"
#include "stores/growth_store.h"

namespace tavlin {
namespace {

logging::Logger log() {
  return logging::get("outcomes");
}

// A missing key, a null or a fraction gives nothing, so an unknown count is not stored as 0.
std::optional<std::int64_t> count_of(const ordered_json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

OutcomesJob::OutcomesJob(std::shared_ptr<GrowthStore> store, Fetch fetch,
                         std::shared_ptr<Clock> clock)
    : store_(std::move(store)), fetch_(std::move(fetch)), clock_(std::move(clock)) {}

OutcomesJob::~OutcomesJob() {
  stop();
  std::lock_guard lock(mutex_);
  // Destroying a joinable std::thread ends the process, and the loop uses this object's members
  // until it returns.
  if (thread_.joinable()) thread_.join();
}

void OutcomesJob::start() {
  std::lock_guard lock(mutex_);
  // The thread stays joinable after its loop ends, so a second start finds it and returns.
  if (!store_ || thread_.joinable()) return;
  thread_ = std::thread([this] { _loop(); });
  log()->info("OutcomesJob arrancado (poll cada {}s)", static_cast<int>(POLL_INTERVAL_S));
}

void OutcomesJob::stop() {
  stop_.cancel();
}

bool OutcomesJob::started() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

void OutcomesJob::_loop() {
  while (!stop_.cancelled()) {
    try {
      _tick();
    } catch (const std::exception& e) {
      logging::log_error(log(), spdlog::level::err,
                         "OutcomesJob._tick falló — reintenta el próximo ciclo", e);
    }
    clock_->wait_for(POLL_INTERVAL_S, stop_);
  }
}

void OutcomesJob::_tick() {
  const double now = std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
  const auto actions =
      store_->recent_actions_with_tweet_id(now - LOOKBACK_S, OUTCOMES_ACTIONS_PER_CYCLE);
  for (const auto& action : actions) {
    if (action.tweet_id.empty() || action.ts == 0) continue;
    const double age = now - static_cast<double>(action.ts);
    for (const std::int64_t milestone : MILESTONES_S) {
      const auto key = std::make_pair(action.tweet_id, milestone);
      if (done_.count(key) != 0 || age < static_cast<double>(milestone)) continue;
      // With a grace of 900 s, the 3600 s milestone is read at ages 3600 to 4500; at 4501 it is
      // dropped.
      if (age > static_cast<double>(milestone) + STALE_GRACE_S) {
        done_.insert(key);  // too late: given up without a reading
        continue;
      }
      ordered_json stats;
      try {
        stats = fetch_(action.tweet_id);
      } catch (const std::exception& e) {
        log()->info("outcomes: fetch de {} falló ({}) — reintenta el próximo tick", action.tweet_id,
                    error_text(e.what()));
        // The pair stays out of done_, so later cycles retry until the grace runs out.
        continue;
      }
      GrowthOutcome outcome;
      outcome.tweet_id = action.tweet_id;
      outcome.likes = count_of(stats, "like_count");
      outcome.replies = count_of(stats, "reply_count");
      outcome.raw = stats;
      outcome.checked_at = now;
      store_->record_outcome(outcome);
      done_.insert(key);
    }
  }
}

}  // namespace tavlin
