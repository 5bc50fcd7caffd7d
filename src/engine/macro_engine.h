// MacroEngine turns one press of the configured trigger, anywhere in the session, into one
// message sent into the focused text box: the hooks and the gate (debounce, active hours,
// cool-down, daily cap, window guard, minimum interval, one pending trigger, rate limit),
// the send worker with its burst count and cool-down, the send sequence itself (compose,
// paste or type, link-card wait, link removal, Enter, link rotation, counting, sound,
// history, records). The footer and the window guard's rule are engine/footer.h and
// engine/window_guard.h. The bridge starts, stops and reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/thread_set.h"
#include "config/profile_manager.h"
#include "engine/rate_limiter.h"
#include "engine/send_history.h"
#include "engine/status_line.h"
#include "engine/wake_word.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace tavlin {

class SendSteps;
class SoundManager;
class StatsStore;
class GrowthStore;

inline constexpr double TRIGGER_DEBOUNCE_S = 0.12;
inline constexpr double HUMAN_REACTION_MIN_MS = 90;
inline constexpr double HUMAN_REACTION_MAX_MS = 260;
inline constexpr double CLIPBOARD_SETTLE_MIN_MS = 25;
inline constexpr double CLIPBOARD_SETTLE_MAX_MS = 70;
inline constexpr double ENTER_GAP_MS = 80;
// After the Ctrl+V of characters pasted amid typing, before the next key: a key pressed at
// once after the paste (Chromium on Wayland) could be taken before the paste and lose it.
inline constexpr double TYPED_PASTE_SETTLE_MS = 50;
// After Ctrl+V, the longest wait for the focused program to ask for the pasted text: keys
// pressed before it has it (Enter) would overtake the paste.
inline constexpr double PASTE_ANSWER_WAIT_MS = 250;
// After the Enter of a counted send, before its bookkeeping (the databases written and
// synced to disk, the counters saved): done at once, those writes compete with the
// program reacting to the Enter and delay the message by a millisecond or more.
inline constexpr double RECORD_AFTER_ENTER_MS = 25;

// What a test send did: whether the sequence ran to its Enter, the text composed, the text
// the box held when Enter was pressed (the composed text without its link when the link is
// taken out), and why it stopped short (empty when it did not).
struct TestSendResult {
  bool sent = false;
  std::string composed;
  std::string in_box;
  std::string error;
};

// How long a test send waits for a send under way to end before it gives up.
inline constexpr double TEST_SEND_WAIT_S = 30;

// What the engine works with.
struct EngineParts {
  std::shared_ptr<ProfileManager> profiles;
  Desktop desktop;
  Settings settings = {};  // the built-in defaults unless given
  std::shared_ptr<Clock> clock;
  // Absent: a send plays no sound, counts in no statistics, records no growth action.
  std::shared_ptr<SoundManager> sound = nullptr;
  std::shared_ptr<StatsStore> stats = nullptr;
  std::shared_ptr<GrowthStore> growth = nullptr;
  std::uint64_t seed = std::random_device{}();  // the sends' random draws
};

class MacroEngine {
 public:
  using StatusCallback = std::function<void(const StatusLine&)>;
  using ExecutingCallback = std::function<void(bool)>;

  explicit MacroEngine(EngineParts parts);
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

  // Whether the engine has nothing left to do by itself: the send worker parked with no
  // run admitted, none executing or pending, and no hook callback, gate thread or
  // cool-down timer thread running (a cool-down still counting keeps it busy). Once idle,
  // nothing is sent until the next press; the bridge's state reports it.
  bool is_idle() const;
  // Test seam: waits (in real time, at most `real_seconds`) until is_idle(); false on
  // time-out. A check made after it proves that a trigger sent nothing more.
  bool wait_idle(double real_seconds = 10.0) const;

  // The window guard on `cfg` and the window in front now: passed, and the block message.
  // `as_told`: from what the desktop has told us already (the gate's look, not the send's).
  std::pair<bool, StatusLine> _window_guard_check(const AppConfig& cfg, bool as_told = false) const;

  // A test send: the send sequence once, on the send worker, into the text box that has the
  // focus (the page's own scratch box): composed as the next send would be, pasted or typed,
  // the link card waited for and the link taken out, Enter pressed. Nothing is counted,
  // rotated, recorded or added to the history, and neither the window guard nor the gate's
  // limits apply (the box is the page's own). Runs whether or not the engine is started;
  // waits for the answer. Refused while a send is under way.
  TestSendResult test_send();

  // A press of the trigger from outside the hooks (`tavlin --trigger`, bound to a shortcut
  // of the desktop): the same gate as a hooked press, on a thread of its own, while the
  // engine runs. False, and nothing done, while it is stopped.
  bool press();

  // The gate; a hook calls it for a press of the configured trigger.
  void _trigger(bool from_queue = false);
  // Hook callbacks.
  void _on_click(MouseButton button, bool pressed);
  void _on_key(const std::string& key_name);
  // One whole send (on the send worker).
  void _execute();

 private:
  std::shared_ptr<const AppConfig> cfg() const { return pm_->config(); }
  void _status(const StatusLine& line);
  void _block(const StatusLine& line) { _status(line); }
  void _notify_executing(bool executing);
  // The end of a run on the send worker: not executing any more; answers whether a press
  // waited meanwhile.
  bool _end_run();
  void _run();
  void _run_test();
  void worker_loop();
  enum class SendKind { counted, test };
  // The send sequence; a counted send also counts, rotates, records and tells the totals.
  TestSendResult _sequence(SendKind kind);
  void _start_cooldown();
  void _cooldown_resume(const std::shared_ptr<CancelToken>& token);
  void stop_locked();

  // Counts gate work in flight (a hook callback, a gate or timer thread) for is_idle().
  class Busy;
  void spawn_busy(std::function<void()> body);

  // Steps of the send sequence. A step that puts text in the box answers nothing when the
  // text is in, and otherwise the status line it has shown.
  using Refusal = std::optional<StatusLine>;
  // The text into the box: typed in type mode; otherwise copied, settled, checked (one
  // copy again) and pasted, or typed at once when the clipboard refuses it. Refused with
  // status `unconfirmed_key` when the clipboard never holds it, the box left as it was;
  // refused as the typing is (below) when typed.
  Refusal _put_text(const std::string& text, std::string_view unconfirmed_key);
  enum class Copy { held, refused, unconfirmed };
  // Copies `text` and lets the clipboard settle; when the settings ask, reads it back and
  // copies once more if it differs.
  Copy _copy(const std::string& text);
  bool _clipboard_holds(const std::string& text);
  // The time since the send's previous step goes to `step` in its debug line.
  void _mark(std::string_view step);
  Refusal _type_human(const std::string& text);
  enum class Typing { at_once, human };
  // Types the text; a run of characters the keyboard cannot type goes as one paste. Refused
  // before a key when such a character has no clipboard to go through, and on the way when
  // a paste is refused or never confirmed (what is typed by then stays in the box).
  Refusal _type_keys(const std::string& text, Typing how);
  // Pastes the characters gathered in `run` (and empties it), then settles before the key
  // that follows; nothing when it is empty.
  Refusal _paste_run(std::u32string& run, Typing how);
  void _typing_pause();
  Refusal _refuse(const StatusLine& line);
  // Selects the whole box and puts `final_text` in its place.
  Refusal _replace_all_text(const std::string& final_text);
  void _key(Key k);
  void _combo(Key modifier, char32_t c);
  // A pacing pause of the send worker, between `min_ms` and `max_ms`; what it slept.
  double pause(double min_ms, double max_ms);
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
  std::atomic<int> busy_{0};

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
  double paced_ms_ = 0;         // the pacing pauses the send worker has slept, in all
  SendSteps* steps_ = nullptr;  // the send worker's current send, while it lasts

  mutable std::mutex work_mutex_;  // taken after lock_ when both are held
  // Bumped after each admission and at the stop; the worker sleeps on it.
  WakeWord work_signal_;
  int admitted_runs_ = 0;
  // The test send admitted with the run, and where its result goes.
  std::shared_ptr<std::promise<TestSendResult>> test_job_;
  bool worker_parked_ = false;  // waiting for an admitted run
  bool stopping_ = false;
  std::thread worker_;
  ThreadSet threads_;  // declared last: joined first, before anything they use goes
};

}  // namespace tavlin
