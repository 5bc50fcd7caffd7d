#include "platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/utf8.h"

namespace tavlin::x11 {

// A write or a read handed to the clipboard's thread; `done` is cancelled when it ends.
struct X11Clipboard::job {
  bool is_write = false;
  bool fresh_time = false;  // a write refused at the latest time we knew
  std::string text;
  bool ok = false;
  std::optional<std::string> result;
  CancelToken done;
};

namespace clipboard_state {

constexpr double READ_TIMEOUT_S = 1.0;
constexpr double WRITE_TIMEOUT_S = 1.0;
// The clipboard's thread finishes a write or a read of our own text in a fraction of a
// millisecond, and a program pastes within a few: the caller watches for the answer that
// long before it sleeps on it, sparing the send the wake-up of a sleeping thread (a tenth
// of a millisecond or more on a busy machine) at each step.
constexpr auto JOB_WATCH = std::chrono::milliseconds(2);
constexpr auto PASTE_WATCH = std::chrono::milliseconds(4);

// True once `done()` holds, watched for at most `watch`.
template <typename Done>
bool watch_for(std::chrono::steady_clock::duration watch, Done done) {
  const auto until = std::chrono::steady_clock::now() + watch;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

std::string to_latin1(const std::string& utf8_text) {
  std::string out;
  for (char32_t c : utf8::decode(utf8_text)) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

std::string from_latin1(const std::string& latin1) {
  std::string out;
  for (char c : latin1) utf8::append(out, static_cast<unsigned char>(c));
  return out;
}

struct Atoms {
  Atom clipboard, targets, utf8, text_plain, string, timestamp, incr, incoming, stamp;
  explicit Atoms(const Connection& c)
      : clipboard(c.atom("CLIPBOARD")),
        targets(c.atom("TARGETS")),
        utf8(c.atom("UTF8_STRING")),
        text_plain(c.atom("text/plain;charset=utf-8")),
        string(XA_STRING),
        timestamp(c.atom("TIMESTAMP")),
        incr(c.atom("INCR")),
        incoming(c.atom("TAVLIN_CLIPBOARD_IN")),
        stamp(c.atom("TAVLIN_CLIPBOARD_STAMP")) {}
};

using Job = std::shared_ptr<X11Clipboard::job>;

void finish(const Job& j) {
  j->done.cancel();
}

// The later of two times of the server's, across its 49-day wrap of its clock too.
Time later(Time a, Time b) {
  if (a == CurrentTime) return b;
  if (b == CurrentTime) return a;
  return static_cast<std::int32_t>(b - a) > 0 ? b : a;
}

// What the clipboard's thread keeps from one event to the next: the text it owns and since
// when, the writes waiting for the server's time stamp and the reads waiting for the
// owner's answer, one at a time.
class SelectionState {
 public:
  SelectionState(const Connection& conn, Window window, Clock& clock)
      : conn_(conn), d_(conn.display()), window_(window), clock_(clock), a_(conn) {
    // The largest property one request can carry, less room for the request's header.
    const long max_units =
        XExtendedMaxRequestSize(d_) > 0 ? XExtendedMaxRequestSize(d_) : XMaxRequestSize(d_);
    max_bytes_ = static_cast<std::size_t>(std::max(0L, max_units * 4 - 64));
    // XFixes tells every change of the selection's owner and its time, whoever makes it:
    // a write then knows a time the server accepts, and needs no question to the server.
    int error_base = 0, major = 0, minor = 0;
    if (XFixesQueryExtension(d_, &fixes_base_, &error_base) &&
        XFixesQueryVersion(d_, &major, &minor) && major >= 1) {
      XFixesSelectSelectionInput(d_, window_, a_.clipboard,
                                 XFixesSetSelectionOwnerNotifyMask |
                                     XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
      fixes_event_ = fixes_base_ + XFixesSelectionNotify;
    }
  }

  // Queues new jobs and starts the first read if none is going on.
  void take(std::deque<Job> fresh) {
    for (auto& j : fresh) {
      if (!j->is_write) {
        reads_.push_back(std::move(j));
      } else if (!writes_.empty() || j->fresh_time || !own_at(j, known_time_)) {
        // Without a time of the server's that the selection accepts (another program took
        // it since), a fresh one is asked for.
        ask_time();
        writes_.push_back(std::move(j));
      }
    }
    start_read();
  }

  // A write on the caller's thread, sparing it the wake-up of ours: true once the selection
  // is ours with `text`, false when a write must wait for the server's time (the job's).
  // Told every change of the owner since (XFixes), the selection is taken at a time the
  // server accepts without waiting for its answer: what it answers a paste asked for
  // afterwards comes after it all the same. Until the server tells us the selection is ours
  // (its event naming us), the text held before is what goes to those asking before.
  bool write_now(const Job& j) {
    if (!writes_.empty()) return false;
    const Time time = later(known_time_, last_change_);
    if (!change_known_ || time == CurrentTime) return own_at(j, known_time_);
    XSetSelectionOwner(d_, a_.clipboard, window_, time);
    XFlush(d_);
    set_text_ = j->text;
    set_time_ = time;
    confirmed_ = false;
    j->ok = true;
    finish(j);
    return true;
  }

  // A write not yet confirmed: one question to the server brings its event naming us
  // (handled next), or none when another program had taken the selection just before.
  bool unconfirmed() const { return set_text_ && !confirmed_; }
  void ask_owner() { XGetSelectionOwner(d_, a_.clipboard); }

  // A read on the caller's thread, once the events that have come are handled: our own
  // text while the selection is ours, else nothing (the read goes to our thread, which asks
  // the owner). The server names us the owner from the write's check on, and tells us at
  // once when another program takes the selection (SelectionClear): no round trip needed.
  std::optional<std::string> read_owned() const {
    if (!owned_ || unconfirmed() || owned_->size() > max_bytes_) return std::nullopt;
    return owned_;
  }

  // Asks the server for its time at startup: the first write then needs no wait for it.
  void ask_time() {
    // A zero-length append makes the server send a PropertyNotify with its current time,
    // which the selection's ownership must carry (not CurrentTime).
    XChangeProperty(d_, window_, a_.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  }

  // How long to wait for the next event: until the read's deadline, or without end (-1).
  int timeout_ms() {
    if (!read_started_) return -1;
    const double left = read_deadline_ - clock_.monotonic();
    return left > 0 ? static_cast<int>(left * 1000) + 1 : 0;
  }

  void handle(const XEvent& ev) {
    switch (ev.type) {
      case PropertyNotify:
        stamped(ev.xproperty);
        break;
      case SelectionRequest:
        answer(ev.xselectionrequest);
        break;
      case SelectionClear:
        cleared(ev.xselectionclear);
        break;
      case SelectionNotify:
        converted(ev.xselection);
        break;
      default:
        if (fixes_event_ >= 0 && ev.type == fixes_event_) {
          owner_changed(reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev));
        }
        break;
    }
  }

  // Ends a read whose owner has not answered in time.
  void expire_read() {
    if (read_started_ && clock_.monotonic() >= read_deadline_) end_read(std::nullopt);
  }

  // Nobody waits for an answer any longer than this.
  void abandon() {
    for (auto* queue : {&writes_, &reads_}) {
      for (auto& j : *queue) finish(j);
    }
  }

 private:
  void start_read() {
    if (read_started_) return;
    // While the server names our window the clipboard's owner, what any program pasting
    // gets is the text we hold (when it is small enough to hand over at all): one question
    // to the server answers the read without sending the text to ourselves through it.
    // Another owner (a clipboard manager that took the text over, another program) is
    // asked for its text.
    while (!reads_.empty() && owned_ && owned_->size() <= max_bytes_ &&
           XGetSelectionOwner(d_, a_.clipboard) == window_) {
      auto j = reads_.front();
      reads_.pop_front();
      j->result = owned_;
      finish(j);
    }
    if (reads_.empty()) return;
    read_started_ = true;
    read_target_ = a_.utf8;
    read_deadline_ = clock_.monotonic() + READ_TIMEOUT_S;
    XDeleteProperty(d_, window_, a_.incoming);
    XConvertSelection(d_, a_.clipboard, read_target_, a_.incoming, window_, CurrentTime);
  }

  void end_read(std::optional<std::string> result) {
    auto j = reads_.front();
    reads_.pop_front();
    j->result = std::move(result);
    finish(j);
    read_started_ = false;
    start_read();
  }

  // Takes the selection for `j`'s text at `time`, a time the server gave: true when the
  // server now names our window its owner (finishing the write), false when it refused
  // the time (older than another program's taking of the selection).
  bool own_at(const Job& j, Time time) {
    if (time == CurrentTime) return false;
    XSetSelectionOwner(d_, a_.clipboard, window_, time);
    if (XGetSelectionOwner(d_, a_.clipboard) != window_) {
      owned_.reset();
      set_text_.reset();
      return false;
    }
    took(j, time);
    return true;
  }

  void took(const Job& j, Time time) {
    owned_ = j->text;
    set_text_ = j->text;
    owned_since_ = set_time_ = time;
    confirmed_ = true;
    j->ok = true;
    finish(j);
  }

  // The selection's owner changed (XFixes): ours from our latest taking of it, someone
  // else's or nobody's otherwise. Events come in the server's order, so one naming another
  // owner before our taking is followed by the one naming us.
  void owner_changed(const XFixesSelectionNotifyEvent& ev) {
    if (ev.selection != a_.clipboard) return;
    known_time_ = later(known_time_, ev.timestamp);
    last_change_ = ev.selection_timestamp;
    change_known_ = true;
    if (ev.owner == window_ && ev.subtype == XFixesSetSelectionOwnerNotify) {
      if (set_text_ && ev.selection_timestamp == set_time_) {
        owned_ = set_text_;
        owned_since_ = set_time_;
        confirmed_ = true;
      }
    } else {
      owned_.reset();  // another program took the clipboard, or its owner went away
    }
  }

  // Any property change of our window carries the server's time: the latest one known is
  // what the next write takes the selection at, sparing it a wait for the server. The time
  // asked for the oldest write takes the selection now.
  void stamped(const XPropertyEvent& ev) {
    if (ev.window != window_) return;
    known_time_ = ev.time;  // events come in order: this is the latest
    if (ev.atom != a_.stamp || writes_.empty()) return;
    auto j = writes_.front();
    writes_.pop_front();
    if (!own_at(j, ev.time)) finish(j);  // refused even at the server's time now: not ours
  }

  void cleared(const XSelectionClearEvent& ev) {
    if (ev.selection != a_.clipboard) return;
    // The time another program took the selection at: ours taken later must not be older.
    known_time_ = later(known_time_, ev.time);
    if (ev.time >= owned_since_) owned_.reset();  // another program took the clipboard
  }

  void answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d_;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    // Obsolete requestors name no property: the target's name serves.
    const Atom property = req.property == None ? req.target : req.property;
    const bool ours = owned_ && req.selection == a_.clipboard &&
                      (req.time == CurrentTime || req.time >= owned_since_);
    ErrorTrap trap(d_);  // the requestor may be gone already
    if (ours && req.target == a_.targets) {
      const Atom list[] = {a_.targets, a_.utf8, a_.text_plain, a_.string, a_.timestamp};
      XChangeProperty(d_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 5);
      reply.property = property;
    } else if (ours && req.target == a_.timestamp) {
      const long stamp = static_cast<long>(owned_since_);
      XChangeProperty(d_, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      reply.property = property;
    } else if (ours &&
               (req.target == a_.utf8 || req.target == a_.text_plain || req.target == a_.string)) {
      const std::string data = req.target == a_.string ? to_latin1(*owned_) : *owned_;
      // Beyond one request the transfer would need INCR, which texts of a message never
      // reach: such a request is refused rather than cut.
      if (data.size() <= max_bytes_ && data.size() <= static_cast<std::size_t>(INT_MAX)) {
        XChangeProperty(d_, req.requestor, property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        reply.property = property;
      } else {
        log_->warn("Portapapeles: texto de {} bytes demasiado grande para entregarlo", data.size());
      }
    }
    XEvent ev{};
    ev.xselection = reply;
    XSendEvent(d_, req.requestor, False, NoEventMask, &ev);
    // Synced: the answer is in the requestor's queue before any key pressed after this.
    const bool text = reply.property != None && req.target != a_.targets &&
                      req.target != a_.timestamp && req.requestor != window_;
    if (trap.sync() == Success && text) ++taken_;
  }

 public:
  // The text requests of other programs answered so far.
  std::uint64_t taken() const { return taken_; }

 private:
  void converted(const XSelectionEvent& sel) {
    if (!read_started_ || sel.requestor != window_ || sel.selection != a_.clipboard) return;
    if (sel.property == None) {
      if (read_target_ == a_.utf8) {  // an owner that knows only the old Latin-1 form
        read_target_ = a_.string;
        XConvertSelection(d_, a_.clipboard, read_target_, a_.incoming, window_, CurrentTime);
        return;
      }
      end_read(std::nullopt);
      return;
    }
    Atom type = None;
    auto bytes = read_text_property(conn_, window_, sel.property, AnyPropertyType, &type);
    XDeleteProperty(d_, window_, sel.property);
    if (!bytes || type == a_.incr) {
      end_read(std::nullopt);
    } else if (type == a_.string) {
      end_read(from_latin1(*bytes));
    } else {
      end_read(utf8::repair(*bytes));
    }
  }

  const Connection& conn_;
  Display* d_;
  Window window_;
  Clock& clock_;
  const Atoms a_;
  logging::Logger log_ = logging::get("x11");
  std::size_t max_bytes_ = 0;

  std::uint64_t taken_ = 0;
  std::optional<std::string> owned_;  // the text while we own the selection
  Time owned_since_ = CurrentTime;
  Time known_time_ = CurrentTime;  // the server's latest time we have seen
  int fixes_base_ = 0;
  int fixes_event_ = -1;                 // XFixes' selection event, when the server has it
  bool change_known_ = false;            // told of the owner's every change since
  Time last_change_ = CurrentTime;       // the time of its latest change
  std::optional<std::string> set_text_;  // what we last took the selection for, and when
  Time set_time_ = CurrentTime;
  bool confirmed_ = false;  // the server has told us it took the latest
  std::deque<Job> writes_;  // waiting for a time stamp
  std::deque<Job> reads_;   // waiting for an answer, the first one asked
  bool read_started_ = false;
  Atom read_target_ = None;
  double read_deadline_ = 0;
};

}  // namespace clipboard_state

using clipboard_state::JOB_WATCH;
using clipboard_state::PASTE_WATCH;
using clipboard_state::READ_TIMEOUT_S;
using clipboard_state::SelectionState;
using clipboard_state::watch_for;
using clipboard_state::WRITE_TIMEOUT_S;

X11Clipboard::X11Clipboard(const std::string& display, std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), conn_(Connection::open(display)) {
  if (!conn_ || !wake_.valid()) return;
  Display* d = conn_->display();
  // An unmapped window of our own: it owns the selection and receives what others send.
  window_ = XCreateSimpleWindow(d, conn_->root(), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, window_, PropertyChangeMask);
  state_ = std::make_unique<SelectionState>(*conn_, window_, *clock_);
  state_->ask_time();
  XSync(d, False);
  thread_ = std::thread([this] { run(); });
}

X11Clipboard::~X11Clipboard() {
  stop_ = true;
  wake_.wake();
  if (thread_.joinable()) thread_.join();
  state_.reset();
  if (conn_ && window_ != None) XDestroyWindow(conn_->display(), window_);
}

bool X11Clipboard::available() const {
  return thread_.joinable() && !conn_->broken() && !stop_;
}

std::shared_ptr<X11Clipboard::job> X11Clipboard::post(bool is_write, const std::string& text,
                                                      bool fresh_time) {
  auto j = std::make_shared<job>();
  j->is_write = is_write;
  j->fresh_time = fresh_time;
  j->text = text;
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(j);
  }
  wake_.wake();
  return j;
}

bool X11Clipboard::write(const std::string& text) {
  if (!available()) return false;
  auto mine = std::make_shared<job>();
  mine->is_write = true;
  mine->text = utf8::repair(text);
  {
    // Taken here when the server accepts the latest time we know: no wake-up of our thread
    // (a tenth of a millisecond) on the send's way. Xlib serialises the connection's use.
    std::lock_guard lock(state_mutex_);
    const bool written = state_->write_now(mine);
    // Events that came before the server's answer are in Xlib's queue now, where our
    // thread, waiting on the connection, would not see them.
    handle_locked();
    if (written) return true;
  }
  auto j = post(true, mine->text, true);
  // wait_for answers false when the job's token was cancelled: the thread finished it.
  if (!watch_for(JOB_WATCH, [&] { return j->done.cancelled(); }) &&
      clock_->wait_for(WRITE_TIMEOUT_S, j->done)) {
    return false;
  }
  return j->ok;
}

std::optional<std::string> X11Clipboard::read() {
  if (!available()) return std::nullopt;
  {
    std::lock_guard lock(state_mutex_);
    handle_locked();  // what the server has sent by now, without asking it
    if (state_->unconfirmed()) {
      state_->ask_owner();
      handle_locked();
    }
    if (auto ours = state_->read_owned()) return ours;
  }
  auto j = post(false, "");
  if (!watch_for(JOB_WATCH, [&] { return j->done.cancelled(); }) &&
      clock_->wait_for(READ_TIMEOUT_S + 0.5, j->done)) {
    return std::nullopt;
  }
  return j->result;
}

std::uint64_t X11Clipboard::taken() const {
  return taken_.load();
}

void X11Clipboard::wait_taken_after(std::uint64_t count, double seconds) {
  if (!available() || !(seconds > 0)) return;
  // While it watches, this thread answers the paste's requests itself when ours is not at
  // it already: the answer does not wait for our thread to wake.
  if (watch_for(PASTE_WATCH, [&] {
        handle_events(false);
        return taken_.load() > count || stop_.load();
      })) {
    return;
  }
  std::unique_lock lock(taken_mutex_);
  taken_changed_.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 5.0)),
                          [&] { return taken_ > count || stop_; });
}

void X11Clipboard::handle_events(bool wait_for_lock) {
  std::unique_lock lock(state_mutex_, std::defer_lock);
  if (wait_for_lock) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;
  }
  handle_locked();
}

void X11Clipboard::handle_locked() {
  Display* d = conn_->display();
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    state_->handle(ev);
  }
  state_->expire_read();
  XFlush(d);
  bool more = false;
  {
    std::lock_guard taken_lock(taken_mutex_);
    more = state_->taken() != taken_;
    taken_ = state_->taken();
  }
  if (more) taken_changed_.notify_all();
}

void X11Clipboard::run() {
  Display* d = conn_->display();
  SelectionState& state = *state_;
  while (!stop_ && !conn_->broken()) {
    std::deque<std::shared_ptr<job>> fresh;
    {
      std::lock_guard lock(mutex_);
      fresh.swap(incoming_);
    }
    int timeout_ms = -1;
    {
      // A caller's write or read uses the state and the connection meanwhile, never while
      // this thread handles what came.
      std::lock_guard lock(state_mutex_);
      state.take(std::move(fresh));
      XFlush(d);
      timeout_ms = state.timeout_ms();
    }
    if (!wait_for_event(*conn_, wake_, timeout_ms)) wake_.drain();
    handle_events(true);
  }
  std::lock_guard lock(state_mutex_);
  state.abandon();
  std::lock_guard incoming_lock(mutex_);
  for (auto& j : incoming_) clipboard_state::finish(j);
}

}  // namespace tavlin::x11
