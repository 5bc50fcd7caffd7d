// MacroEngine turns one press of the configured trigger, anywhere in the session, into one
// message sent into the focused text box: the hooks and the gate (debounce, active hours,
// cool-down, daily cap, window guard, minimum interval, one pending trigger, rate limit),
// the send worker with its burst count and cool-down, the send sequence itself (compose,
// paste or type, link-card wait, link removal, Enter, link rotation, counting, sound,
// history, records) and the footer. The bridge starts, stops and reads it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/thread_set.h"
#include "config/profile_manager.h"
#include "engine/rate_limiter.h"
#include "engine/send_history.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace tavlin {

class SoundManager;
class StatsStore;
class GrowthStore;

inline constexpr double TRIGGER_DEBOUNCE_S = 0.12;
inline constexpr double HUMAN_REACTION_MIN_MS = 90;
inline constexpr double HUMAN_REACTION_MAX_MS = 260;
inline constexpr double CLIPBOARD_SETTLE_MIN_MS = 25;
inline constexpr double CLIPBOARD_SETTLE_MAX_MS = 70;
inline constexpr double ENTER_GAP_MS = 80;

// The keywords a foreground title must hold when the user set none: the X web host
// first, then the former name and the usual browsers.
std::vector<std::string> default_window_keywords(const Settings& settings);

// "A".."Z", "a".."z" and "0".."9" in mathematical bold; everything else unchanged.
std::string _to_bold(const std::string& s);

// The first footer line's phrases per language, the site's host completing phrase 1.
std::vector<std::string> wm_line1(const std::string& language, const std::string& site);
// The four second-line variants around the site's host.
std::vector<std::string> wm_line2(const std::string& site);

// The text without the last occurrence of `link` and one white-space character beside it
// (the following one first); nullopt when the link is not in the text.
std::optional<std::string> remove_link(const std::string& text, const std::string& link);

// The post id of the first post address in a link (either X web host, "/", a handle of
// letters, digits and "_", "/status/", the digits), or "".
std::string tweet_id_of(const Settings& settings, const std::string& link);

class MacroEngine {
 public:
  using StatusCallback = std::function<void(const std::string&)>;
  using ExecutingCallback = std::function<void(bool)>;

  MacroEngine(std::shared_ptr<ProfileManager> pm, std::shared_ptr<SoundManager> sm,
              StatusCallback status_callback, std::shared_ptr<StatsStore> stats_store,
              std::shared_ptr<GrowthStore> growth_store, Desktop desktop, Settings settings,
              std::shared_ptr<Clock> clock, std::uint64_t seed = std::random_device{}());
  // Stops the engine, cancels a cool-down and waits for its threads.
  ~MacroEngine();
  MacroEngine(const MacroEngine&) = delete;
  MacroEngine& operator=(const MacroEngine&) = delete;

  // The bridge installs its receivers; safe from any thread.
  void set_status_callback(StatusCallback cb);
  void set_executing_callback(ExecutingCallback cb);

  void start();
  void stop();
  void restart();
  bool is_running() const { return running_.load(); }
  bool is_executing() const;
  bool is_cooling() const { return cooling_.load(); }
  std::int64_t cooldown_seconds_left() const;
  void cancel_cooldown();
  void rebuild_rate_limiter();
  std::vector<HistoryEntry> execution_history() const { return history_.copy(); }

  // The footer the send adds (the bridge's preview uses them too).
  std::string apply_watermark(const std::string& text, const std::string& link);
  std::string watermark_footer(bool bold = true);
  // The message as apply_watermark makes it with the footer lines that count longest on X:
  // the worst case a template check measures.
  std::string apply_longest_watermark(const std::string& text, const std::string& link);

  // The window guard on the current configuration: passed, and the block message.
  std::pair<bool, std::string> _window_guard_check(const AppConfig& cfg) const;

  // The gate; a hook calls it for a press of the configured trigger.
  void _trigger(bool from_queue = false);
  // Hook callbacks.
  void _on_click(MouseButton button, bool pressed);
  void _on_key(const std::string& key_name);
  // One whole send (on the send worker).
  void _execute();

 private:
  std::shared_ptr<const AppConfig> cfg() const { return pm_->config(); }
  void _status(const std::string& text);
  void _block(const std::string& text) { _status(text); }
  void _notify_executing(bool executing);
  void _run();
  void worker_loop();
  void _start_cooldown();
  void _cooldown_resume(const std::shared_ptr<CancelToken>& token);
  void stop_locked();

  // Steps of the send sequence.
  bool _copy(const std::string& text);
  bool _clipboard_holds(const std::string& text);
  void _type_human(const std::string& text);
  void _replace_all_text(const std::string& final_text);
  void _key(Key k);
  void _combo(Key modifier, char32_t c);
  double pause(double min_ms, double max_ms);
  std::string _maybe_append_watermark(const std::string& text, const std::string& link,
                                      const AppConfig& cfg, std::mt19937_64& rng) const;
  std::string _append_footer(const std::string& text, const std::string& link, const AppConfig& cfg,
                             const std::string& footer) const;
  std::string _watermark_footer(bool bold, const std::string& language, std::mt19937_64& rng) const;
  void _add_history(const std::string& profile_name, const std::string& text);
  void _record_persistence(const Profile& profile, const std::string& link,
                           const std::string& text);
  void rotate_link(std::uint64_t profile_uid);

  std::shared_ptr<ProfileManager> pm_;
  std::shared_ptr<SoundManager> sm_;
  std::shared_ptr<StatsStore> stats_store_;
  std::shared_ptr<GrowthStore> growth_store_;
  Desktop desktop_;
  Settings settings_;
  std::shared_ptr<Clock> clock_;

  mutable std::shared_mutex callback_mutex_;
  StatusCallback status_callback_;
  ExecutingCallback executing_callback_;

  std::mutex hook_mutex_;  // start, stop and restart, so two hooks never exist
  std::unique_ptr<InputHook> hook_;

  std::atomic<bool> running_{false};
  mutable std::mutex lock_;  // debounce, admission, the worker's clean-up
  bool executing_ = false;
  bool queued_ = false;
  std::optional<double> last_trigger_time_;
  std::optional<RateLimiter> rate_limiter_;
  std::atomic<double> last_exec_time_;
  std::atomic<std::int64_t> session_burst_{0};

  std::atomic<bool> cooling_{false};
  std::atomic<double> cooldown_end_time_;  // NaN: none
  std::mutex timer_mutex_;
  std::shared_ptr<CancelToken> cooldown_timer_;

  SendHistory history_;
  std::mt19937_64 worker_rng_;  // the send worker's; sends never overlap
  std::mutex ui_rng_mutex_;
  std::mt19937_64 ui_rng_;  // the bridge's footer calls

  std::mutex work_mutex_;
  std::condition_variable work_cv_;
  int admitted_runs_ = 0;
  bool stopping_ = false;
  std::thread worker_;
  ThreadSet threads_;  // declared last: joined first, before anything they use goes
};

}  // namespace tavlin
