#include "engine/macro_engine.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "base/utf8.h"
#include "engine/compose.h"
#include "engine/footer.h"
#include "engine/send_steps.h"
#include "engine/window_guard.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"

namespace tavlin {
namespace {

constexpr double NO_TIME = std::numeric_limits<double>::quiet_NaN();

logging::Logger log() {
  return logging::get("engine");
}

std::string two_digits(std::int64_t v) {
  std::string s = std::to_string(v);
  return (v >= 0 && v < 10) ? "0" + s : s;
}

bool in_schedule(std::int64_t h, std::int64_t s, std::int64_t e) {
  if (s == e) return true;
  if (s < e) return s <= h && h < e;
  return h >= s || h < e;
}

// Whether `ch` goes as a key of its own (a line break, a tab typed at once) rather than as
// a character typed or pasted.
bool goes_as_key(char32_t ch, bool at_once) {
  return ch == U'\n' || ch == U'\r' || (ch == U'\t' && at_once);
}

std::string utf8_of(char32_t ch) {
  std::string out;
  utf8::append(out, ch);
  return out;
}

}  // namespace

// ---- construction and callbacks --------------------------------------------

class MacroEngine::Busy {
 public:
  explicit Busy(std::atomic<int>& count) : count_(count) { ++count_; }
  ~Busy() { --count_; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  std::atomic<int>& count_;
};

// Counted from before the thread starts, so is_idle() never misses one that has not run
// yet, until its body has returned (or at once when no thread could start).
void MacroEngine::spawn_busy(std::function<void()> body) {
  auto busy = std::make_shared<Busy>(busy_);
  threads_.spawn([busy = std::move(busy), body = std::move(body)]() mutable {
    body();
    busy.reset();
  });
}

MacroEngine::MacroEngine(EngineParts parts)
    : pm_(std::move(parts.profiles)),
      sm_(std::move(parts.sound)),
      stats_store_(std::move(parts.stats)),
      growth_store_(std::move(parts.growth)),
      desktop_(std::move(parts.desktop)),
      settings_(std::move(parts.settings)),
      clock_(std::move(parts.clock)),
      last_exec_time_(NO_TIME),
      cooldown_end_time_(NO_TIME),
      worker_rng_(parts.seed) {
  rebuild_rate_limiter();
  worker_ = std::thread([this] { worker_loop(); });
}

MacroEngine::~MacroEngine() {
  {
    std::lock_guard lock(timer_mutex_);
    if (cooldown_timer_) cooldown_timer_->cancel();
  }
  stop();
  {
    std::lock_guard lock(work_mutex_);
    stopping_ = true;
  }
  work_signal_.bump_all();
  if (worker_.joinable()) worker_.join();
  threads_.join_all();
}

// A receiver runs under a shared lock and a setter takes it exclusively, so once a setter
// returns no call of the receiver it replaced is still running (its owner may go).
void MacroEngine::set_status_callback(StatusCallback cb) {
  std::unique_lock lock(callback_mutex_);
  status_callback_ = std::move(cb);
}

void MacroEngine::set_executing_callback(ExecutingCallback cb) {
  std::unique_lock lock(callback_mutex_);
  executing_callback_ = std::move(cb);
}

void MacroEngine::_status(const StatusLine& line) {
  std::shared_lock lock(callback_mutex_);
  if (!status_callback_) return;
  try {
    status_callback_(line);
  } catch (...) {  // a receiver's failure never reaches the engine
  }
}

void MacroEngine::_notify_executing(bool executing) {
  std::shared_lock lock(callback_mutex_);
  if (!executing_callback_) return;
  try {
    executing_callback_(executing);
  } catch (...) {
  }
}

bool MacroEngine::is_executing() const {
  std::lock_guard lock(lock_);
  return executing_;
}

bool MacroEngine::is_idle() const {
  // Gate work first: once none is in flight, what it admitted shows below.
  if (busy_.load() != 0) return false;
  std::lock_guard lock(lock_);
  std::lock_guard work(work_mutex_);
  return !executing_ && !queued_ && admitted_runs_ == 0 && worker_parked_;
}

bool MacroEngine::wait_idle(double real_seconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
  while (!is_idle()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// ---- start, stop, hooks ----------------------------------------------------

void MacroEngine::start() {
  if (!desktop_.input->available()) {
    _status(status_line("eng_input_unavailable", {{"input", desktop_.input->name()}}));
    return;
  }
  std::string hook_error;
  std::string hotkey;
  {
    std::lock_guard lock(hook_mutex_);
    stop_locked();
    running_ = true;
    rebuild_rate_limiter();
    const auto c = cfg();
    hotkey = c->hotkey;
    const bool side = hotkey == "button_side1" || hotkey == "button_side2";
    HookResult installed;
    if (side && c->suppress_mouse_hotkey) {
      installed = desktop_.input->withhold_side_button(hotkey == "button_side1" ? 1 : 2, [this] {
        // The filter returns at once: the gate runs on a short-lived thread of its own.
        spawn_busy([this] { _trigger(); });
      });
    } else if (hotkey == "right_click" || side) {
      installed = desktop_.input->hook_clicks(
          [this](MouseButton b, bool pressed) { _on_click(b, pressed); });
    } else {
      installed =
          desktop_.input->hook_trigger_key(hotkey, [this](const std::string& k) { _on_key(k); });
    }
    hook_ = std::move(installed.hook);
    if (!hook_) {
      running_ = false;
      hook_error = installed.error.empty() ? "no se pudo instalar" : installed.error;
    }
  }
  if (!hook_error.empty()) {
    _status(status_line("eng_hook_failed", {{"hotkey", hotkey}, {"error", hook_error}}));
    return;
  }
  _status(status_line("eng_active", {{"hotkey", hotkey}}));
}

void MacroEngine::stop_locked() {
  running_ = false;
  try {
    hook_.reset();
  } catch (...) {  // a hook that fails to go away is forgotten all the same
  }
}

void MacroEngine::stop() {
  std::lock_guard lock(hook_mutex_);
  stop_locked();
}

void MacroEngine::restart() {
  stop();
  start();
}

void MacroEngine::_on_click(MouseButton button, bool pressed) {
  const Busy busy(busy_);
  if (!pressed) return;
  const std::string hotkey = cfg()->hotkey;
  if ((button == MouseButton::right && hotkey == "right_click") ||
      (button == MouseButton::side1 && hotkey == "button_side1") ||
      (button == MouseButton::side2 && hotkey == "button_side2")) {
    _trigger();
  }
}

bool MacroEngine::press() {
  if (!running_.load()) return false;
  spawn_busy([this] { _trigger(); });
  return true;
}

void MacroEngine::_on_key(const std::string& key_name) {
  const Busy busy(busy_);
  const std::string name = utf8::to_lower(key_name);
  if (!name.empty() && name == cfg()->hotkey) _trigger();
}

// ---- the gate --------------------------------------------------------------

void MacroEngine::_trigger(bool from_queue) {
  if (!from_queue) {
    const double now = clock_->monotonic();
    std::lock_guard lock(lock_);
    if (last_trigger_time_ && now - *last_trigger_time_ < TRIGGER_DEBOUNCE_S) return;
    last_trigger_time_ = now;
  }
  const auto c = cfg();
  if (c->schedule_enabled) {
    const std::int64_t h = local_tm(clock_->now()).tm_hour;
    if (!in_schedule(h, c->schedule_start, c->schedule_end)) {
      _block(status_line("eng_schedule", {{"start", two_digits(c->schedule_start)},
                                          {"end", two_digits(c->schedule_end)}}));
      return;
    }
  }
  if (cooling_.load() && c->cooldown_enabled) {
    const double end = cooldown_end_time_.load();
    const double left = std::isnan(end) ? 0.0 : std::max(0.0, end - clock_->monotonic());
    const auto whole = static_cast<std::int64_t>(std::floor(left));
    _block(status_line("eng_cooling",
                       {{"left", std::to_string(whole / 60) + ":" + two_digits(whole % 60)}}));
    return;
  }
  if (c->daily_cap_enabled) {
    const auto remaining = pm_->daily_remaining();
    if (remaining && *remaining <= 0) {
      _block(status_line("eng_daily_cap", {{"cap", std::to_string(c->daily_cap)}}));
      return;
    }
  }
  // The send looks again, asking the desktop, right before its text goes in.
  if (auto [passed, message] = _window_guard_check(*c, true); !passed) {
    _block(message);
    return;
  }
  if (c->min_interval_enabled) {
    const double last = last_exec_time_.load();
    if (!std::isnan(last)) {
      const double left = c->min_interval_seconds - (clock_->monotonic() - last);
      if (left > 0) {
        _block(status_line("eng_min_interval", {{"seconds", fmt::format("{:.1f}", left)}}));
        return;
      }
    }
  }
  bool refused = false;
  {
    std::lock_guard lock(lock_);
    if (executing_) {
      queued_ = true;  // any number of presses during a send leave one pending trigger
      return;
    }
    if (rate_limiter_ && !rate_limiter_->allow()) {
      refused = true;
    } else {
      executing_ = true;
      last_exec_time_ = clock_->monotonic();
    }
  }
  if (refused) {
    _block(status_line("eng_rate_limit"));
    return;
  }
  {
    std::lock_guard lock(work_mutex_);
    ++admitted_runs_;
  }
  work_signal_.bump_one();
}

void MacroEngine::worker_loop() {
  // One long-lived send worker: sends never overlap, and waking a waiting thread is far
  // quicker than starting one for every press.
  std::unique_lock lock(work_mutex_);
  for (;;) {
    while (admitted_runs_ == 0 && !stopping_) {
      // The signal is read under the lock: an admission after the check bumps it after
      // this read, so the wait returns at once rather than missing it.
      const std::uint32_t seen = work_signal_.read();
      worker_parked_ = true;
      lock.unlock();
      work_signal_.wait(seen);
      lock.lock();
      worker_parked_ = false;
    }
    if (stopping_) return;
    --admitted_runs_;
    const bool test = test_job_ != nullptr;
    lock.unlock();
    if (test) {
      _run_test();
    } else {
      _run();
    }
    lock.lock();
  }
}

std::pair<bool, StatusLine> MacroEngine::_window_guard_check(const AppConfig& c,
                                                             bool as_told) const {
  if (!window_guard_applies(c)) return {true, {}};  // the title is read only when it matters
  WindowTitle& w = *desktop_.window_title;
  return window_guard_verdict(settings_, c,
                              as_told ? w.foreground_title_as_told() : w.foreground_title());
}

// ---- the worker and the cool-down ------------------------------------------

void MacroEngine::_run() {
  _notify_executing(true);
  try {
    _execute();
    const auto c = cfg();
    if (c->cooldown_enabled) {
      if (++session_burst_ >= c->cooldown_threshold) {
        session_burst_ = 0;
        _start_cooldown();
      }
    }
  } catch (const std::exception& e) {
    log()->error("Error macro: {}", e.what());
    _status(status_line("eng_error", {{"error", e.what()}}));
  }
  if (_end_run() && running_.load()) _trigger(true);
}

bool MacroEngine::_end_run() {
  bool pending = false;
  {
    std::lock_guard lock(lock_);
    executing_ = false;
    pending = queued_;
    queued_ = false;
  }
  _notify_executing(false);
  return pending;
}

namespace {
TestSendResult refused(std::string why) {
  TestSendResult r;
  r.error = std::move(why);
  return r;
}
}  // namespace

TestSendResult MacroEngine::test_send() {
  auto job = std::make_shared<std::promise<TestSendResult>>();
  auto result = job->get_future();
  {
    std::lock_guard lock(lock_);
    if (executing_) return refused("✗ Hay un envío en curso — probá de nuevo en un momento");
    executing_ = true;
  }
  {
    std::lock_guard lock(work_mutex_);
    test_job_ = job;
    ++admitted_runs_;
  }
  work_signal_.bump_one();
  // The worker always answers (a failure becomes the result's error); the wait is bounded
  // all the same, so a caller is never held by a worker that is gone.
  if (result.wait_for(std::chrono::duration<double>(TEST_SEND_WAIT_S)) !=
      std::future_status::ready) {
    return refused("✗ El envío de prueba no terminó a tiempo");
  }
  try {
    return result.get();
  } catch (const std::future_error&) {  // the engine went before the worker took the job
    return refused("✗ El envío de prueba no terminó a tiempo");
  }
}

void MacroEngine::_run_test() {
  std::shared_ptr<std::promise<TestSendResult>> job;
  {
    std::lock_guard lock(work_mutex_);
    job = std::exchange(test_job_, nullptr);
  }
  _notify_executing(true);
  TestSendResult out;
  try {
    out = _sequence(SendKind::test);
  } catch (const std::exception& e) {
    log()->error("Error en el envío de prueba: {}", e.what());
    out.sent = false;
    const StatusLine line = status_line("eng_error", {{"error", e.what()}});
    out.error = line.text;
    _status(line);
  }
  // A refusal on the way has already said why in the status line.
  if (out.sent) _status(status_line("eng_test_done"));
  const bool pending = _end_run();
  job->set_value(std::move(out));
  if (pending && running_.load()) _trigger(true);
}

void MacroEngine::_start_cooldown() {
  const double m = cfg()->cooldown_minutes;
  const double end = clock_->monotonic() + m * 60.0;
  cooldown_end_time_ = end;
  cooling_ = true;  // after the end time, so the gate never sees cooling without an end
  _status(status_line("eng_cooldown_started",
                      {{"minutes", std::to_string(static_cast<std::int64_t>(m))}}));
  stop();
  auto token = std::make_shared<CancelToken>();
  {
    std::lock_guard lock(timer_mutex_);
    if (cooldown_timer_) cooldown_timer_->cancel();
    cooldown_timer_ = token;
  }
  // The timer ends at the instant the gate shows, however late its thread starts.
  spawn_busy([this, token, end] {
    if (clock_->wait_until(end, *token)) _cooldown_resume(token);
  });
}

void MacroEngine::_cooldown_resume(const std::shared_ptr<CancelToken>& token) {
  {
    std::lock_guard lock(timer_mutex_);
    if (cooldown_timer_ != token) return;  // replaced or cancelled meanwhile
    cooldown_timer_.reset();
  }
  cooling_ = false;
  cooldown_end_time_ = NO_TIME;
  start();
  _status(status_line("eng_cooldown_done"));
}

void MacroEngine::cancel_cooldown() {
  {
    std::lock_guard lock(timer_mutex_);
    if (cooldown_timer_) cooldown_timer_->cancel();
    cooldown_timer_.reset();
  }
  cooling_ = false;
  cooldown_end_time_ = NO_TIME;
  session_burst_ = 0;
  if (!running_.load()) start();
  _status(status_line("eng_cooldown_cancelled"));
}

std::int64_t MacroEngine::cooldown_seconds_left() const {
  const double end = cooldown_end_time_.load();
  if (!cooling_.load() || std::isnan(end)) return 0;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(end - clock_->monotonic()));
}

void MacroEngine::rebuild_rate_limiter() {
  const auto c = cfg();
  std::lock_guard lock(lock_);
  rate_limiter_.reset();
  if (c->rate_limit_enabled)
    rate_limiter_.emplace(*clock_, c->rate_limit_max, c->rate_limit_window);
}

// ---- the send sequence -----------------------------------------------------

double MacroEngine::pause(double min_ms, double max_ms) {
  const double ms = random_delay(*clock_, worker_rng_, min_ms, max_ms);
  paced_ms_ += ms;
  return ms;
}

void MacroEngine::_execute() {
  _sequence(SendKind::counted);
}

TestSendResult MacroEngine::_sequence(SendKind kind) {
  TestSendResult out;
  const bool counted = kind == SendKind::counted;
  SendSteps steps(*clock_);
  // From the gate's admission of the trigger to this worker taking it up.
  if (counted) steps.since(last_exec_time_.load(), "disparo");
  const double paced_before = paced_ms_;
  const auto finished = [&](std::string_view outcome) {
    log()->debug("{}: {}", counted ? "Envío" : "Envío de prueba",
                 steps.line(outcome, paced_ms_ - paced_before));
  };
  pause(HUMAN_REACTION_MIN_MS, HUMAN_REACTION_MAX_MS);
  steps.mark("reacción");
  if (counted) {
    const auto [passed, message] = _window_guard_check(*cfg());
    steps.mark("ventana");
    if (!passed) {
      finished("ventana no permitida");
      _status(message);
      out.error = message.text;
      return out;
    }
  }
  const Profile profile = pm_->execution_profile();
  auto c = cfg();
  const std::int64_t number =
      (c->rt_counter_mode == "session" ? c->session_count : c->total_count) + 1;
  std::string link = profile.link();
  if (!link.empty()) link = clean_link(link);
  std::string text = resolve_placeholders(*clock_, worker_rng_, c->active_template(worker_rng_),
                                          link, number, c->emoji_pool);
  text = apply_watermark(settings_, *c, text, link, worker_rng_);
  out.composed = text;
  out.in_box = text;
  _status(status_line(counted ? "eng_executing" : "eng_test_sending"));
  steps.mark("composición");

  // A refusal on the way ends the send before its Enter; the status line says why.
  const auto refused_with = [&](const StatusLine& line) {
    finished(line.key == "eng_untypable" ? "caracteres sin portapapeles"
                                         : "portapapeles no confirmado");
    out.error = line.text;
    return out;
  };
  const bool typed = c->type_mode;
  Refusal put;
  {
    // The message's own copy, check and paste show as steps of their own (a keyboard
    // failure throws through here: the pointer never outlives the send).
    steps_ = &steps;
    const struct StepsEnd {
      SendSteps*& at;
      ~StepsEnd() { at = nullptr; }
    } steps_end{steps_};
    put = _put_text(text, "eng_clipboard_unconfirmed");
  }
  if (const Refusal& refused = put) {
    steps.mark("texto");
    return refused_with(*refused);
  }
  steps.mark(typed ? "escritura" : "texto");

  c = cfg();
  const double waited = pause(c->delay_after_paste_min, c->delay_after_paste_max);
  c = cfg();
  if (!link.empty() && c->link_card_wait_ms > waited)
    fixed_delay(*clock_, c->link_card_wait_ms - waited);
  steps.mark("pausa y tarjeta del link");
  if (!link.empty() && cfg()->delete_link) {
    if (const auto without = remove_link(text, link)) {
      // Unconfirmed as a whole, the text without the link was never pasted and the box
      // still holds the message with it, which goes; typed in part, it holds neither.
      const Refusal refused = _replace_all_text(*without);
      if (refused && refused->key != "eng_unlink_unconfirmed") {
        steps.mark("borrado del link");
        return refused_with(*refused);
      }
      if (!refused) out.in_box = *without;
    } else {
      _status(status_line("eng_link_not_found"));
    }
    steps.mark("borrado del link");
  }
  fixed_delay(*clock_, cfg()->delay_before_enter);
  steps.mark("pausa antes de Enter");
  c = cfg();
  if (c->dm_mode) {
    _key(Key::enter);
    fixed_delay(*clock_, c->dm_send_settle_ms);
  } else {
    _key(Key::enter);
    fixed_delay(*clock_, ENTER_GAP_MS);
    _key(Key::enter);
  }
  steps.mark("Enter");
  out.sent = true;
  if (!counted) {
    finished("enviado sin contar");
    return out;
  }

  fixed_delay(*clock_, RECORD_AFTER_ENTER_MS);
  steps.mark("espera tras Enter");
  rotate_link(profile.uid);
  pm_->increment_counter(profile.uid);
  if (sm_) sm_->play();
  _add_history(profile.name, text);
  _record_persistence(profile, link, text);
  steps.mark("registro");
  finished("enviado #" + std::to_string(number));
  c = cfg();
  _status(status_line("eng_sent", {{"n", std::to_string(number)},
                                   {"session", std::to_string(c->session_count)},
                                   {"total", std::to_string(c->total_count)}}));
  return out;
}

void MacroEngine::rotate_link(std::uint64_t profile_uid) {
  // The profile is looked up again by identity in the live configuration, so an edit of
  // its links during the send is kept and the index advances over the links it has now.
  pm_->update([&](AppConfig& c) {
    for (Profile& p : c.profiles) {
      if (p.uid != profile_uid || p.links.size() <= 1) continue;
      p.link_index = wrap_index(p.link_index + 1, p.links.size());
    }
  });
}

MacroEngine::Refusal MacroEngine::_replace_all_text(const std::string& final_text) {
  auto c = cfg();
  pause(c->backspace_interval_min, c->backspace_interval_max);
  _combo(Key::ctrl, U'a');
  pause(CLIPBOARD_SETTLE_MIN_MS, CLIPBOARD_SETTLE_MAX_MS);
  return _put_text(final_text, "eng_unlink_unconfirmed");
}

MacroEngine::Refusal MacroEngine::_put_text(const std::string& text,
                                            std::string_view unconfirmed_key) {
  if (cfg()->type_mode) return _type_human(text);
  switch (_copy(text)) {
    case Copy::refused:
      return _type_keys(text, Typing::at_once);
    case Copy::unconfirmed:
      return _refuse(status_line(unconfirmed_key));
    case Copy::held:
      break;
  }
  const std::uint64_t taken = desktop_.clipboard->taken();
  _combo(Key::ctrl, U'v');
  _mark("Ctrl+V");
  desktop_.clipboard->wait_taken_after(taken, PASTE_ANSWER_WAIT_MS / 1000.0);
  return std::nullopt;
}

MacroEngine::Copy MacroEngine::_copy(const std::string& text) {
  if (!desktop_.clipboard->available()) return Copy::refused;
  const bool written = desktop_.clipboard->write(text);
  _mark("portapapeles");
  if (!written) return Copy::refused;
  pause(CLIPBOARD_SETTLE_MIN_MS, CLIPBOARD_SETTLE_MAX_MS);
  _mark("pausa del portapapeles");
  const bool verify = cfg()->verify_clipboard;
  const bool held = !verify || _clipboard_holds(text);
  if (verify) _mark("comprobación");
  if (held) return Copy::held;
  desktop_.clipboard->write(text);
  pause(CLIPBOARD_SETTLE_MIN_MS, CLIPBOARD_SETTLE_MAX_MS);
  const bool held_again = _clipboard_holds(text);
  _mark("segunda copia");
  return held_again ? Copy::held : Copy::unconfirmed;
}

void MacroEngine::_mark(std::string_view step) {
  if (steps_ != nullptr) steps_->mark(step);
}

bool MacroEngine::_clipboard_holds(const std::string& text) {
  if (!desktop_.clipboard->available()) return true;
  const auto held = desktop_.clipboard->read();
  return !held || *held == text;
}

MacroEngine::Refusal MacroEngine::_refuse(const StatusLine& line) {
  _status(line);
  return line;
}

MacroEngine::Refusal MacroEngine::_type_human(const std::string& text) {
  if (!desktop_.keyboard->available()) return std::nullopt;
  return _type_keys(text, Typing::human);
}

MacroEngine::Refusal MacroEngine::_type_keys(const std::string& text, Typing how) {
  const auto chars = utf8::decode(text);
  // Where no clipboard is at hand, a character the keyboard cannot type exactly would go
  // wrong or be lost: the send stops before the first key rather than send another text.
  if (!desktop_.clipboard->available()) {
    for (const char32_t ch : chars) {
      if (goes_as_key(ch, how == Typing::at_once) || desktop_.keyboard->can_type(ch)) continue;
      return _refuse(status_line("eng_untypable", {{"char", utf8_of(ch)}}));
    }
  }
  desktop_.keyboard->upcoming(chars);
  std::u32string run;  // characters waiting to be pasted together
  for (char32_t ch : chars) {
    // Line breaks go as Shift+Enter: a plain Enter would send the message in X's composer
    // before the rest of it is in. Typed at once, a tab is the Tab key.
    const bool as_key = goes_as_key(ch, how == Typing::at_once);
    if (!as_key && !desktop_.keyboard->can_type(ch)) {
      run += ch;
      continue;
    }
    if (Refusal refused = _paste_run(run, how)) return refused;
    if (ch == U'\n' || ch == U'\r') {
      desktop_.keyboard->chord(Key::shift, Key::enter);
    } else if (as_key) {
      desktop_.keyboard->key(Key::tab);
    } else {
      desktop_.keyboard->type(ch);
    }
    if (how == Typing::human) _typing_pause();
  }
  return _paste_run(run, how);
}

MacroEngine::Refusal MacroEngine::_paste_run(std::u32string& run, Typing how) {
  if (run.empty()) return std::nullopt;
  const std::string text = utf8::encode(run);
  const std::string first = utf8_of(run.front());
  run.clear();
  switch (_copy(text)) {
    case Copy::refused:
      return _refuse(status_line("eng_untypable", {{"char", first}}));
    case Copy::unconfirmed:
      return _refuse(status_line("eng_clipboard_unconfirmed"));
    case Copy::held:
      break;
  }
  _combo(Key::ctrl, U'v');
  fixed_delay(*clock_, TYPED_PASTE_SETTLE_MS);
  // Typed by hand, the pasted run takes a key's pause too.
  if (how == Typing::human) _typing_pause();
  return std::nullopt;
}

void MacroEngine::_typing_pause() {
  const auto c = cfg();
  pause(c->type_speed_min, c->type_speed_max);
  if (c->type_speed_max > 0 &&
      std::uniform_real_distribution<double>(0.0, 1.0)(worker_rng_) < 0.05) {
    pause(c->type_speed_max, c->type_speed_max * 2);
  }
}

void MacroEngine::_key(Key k) {
  desktop_.keyboard->key(k);
}

void MacroEngine::_combo(Key modifier, char32_t c) {
  desktop_.keyboard->combo(modifier, c);
}

// ---- history and records ---------------------------------------------------

void MacroEngine::_add_history(const std::string& profile_name, const std::string& text) {
  const std::tm tm = local_tm(clock_->now());
  char ts[16];
  std::strftime(ts, sizeof ts, "%H:%M:%S", &tm);
  history_.add(ts, profile_name, text);
}

void MacroEngine::_record_persistence(const Profile& profile, const std::string& link,
                                      const std::string& text) {
  if (stats_store_) stats_store_->record(profile.name);
  if (growth_store_) {
    GrowthAction action;
    action.tweet_id = tweet_id_of(settings_, link);
    action.target_url = link;
    action.text_sent = text;
    growth_store_->record_action(action);
  }
}

}  // namespace tavlin
