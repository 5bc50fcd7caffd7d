#include "platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/logging.h"
#include "base/utf8.h"

namespace tavlin::x11 {

// A write or a read handed to the clipboard's thread; `done` is cancelled when it ends.
struct X11Clipboard::job {
  bool is_write = false;
  std::string text;
  bool ok = false;
  std::optional<std::string> result;
  CancelToken done;
};

namespace {

constexpr double READ_TIMEOUT_S = 1.0;
constexpr double WRITE_TIMEOUT_S = 1.0;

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

}  // namespace

X11Clipboard::X11Clipboard(const std::string& display, std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), conn_(Connection::open(display)) {
  if (!conn_ || !wake_.valid()) return;
  Display* d = conn_->display();
  // An unmapped window of our own: it owns the selection and receives what others send.
  window_ = XCreateSimpleWindow(d, conn_->root(), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, window_, PropertyChangeMask);
  XSync(d, False);
  thread_ = std::thread([this] { run(); });
}

X11Clipboard::~X11Clipboard() {
  stop_ = true;
  wake_.wake();
  if (thread_.joinable()) thread_.join();
  if (conn_ && window_ != None) XDestroyWindow(conn_->display(), window_);
}

bool X11Clipboard::available() const {
  return thread_.joinable() && !conn_->broken() && !stop_;
}

std::shared_ptr<X11Clipboard::job> X11Clipboard::post(bool is_write, const std::string& text) {
  auto j = std::make_shared<job>();
  j->is_write = is_write;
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
  auto j = post(true, utf8::repair(text));
  // wait_for answers false when the job's token was cancelled: the thread finished it.
  if (clock_->wait_for(WRITE_TIMEOUT_S, j->done)) return false;
  return j->ok;
}

std::optional<std::string> X11Clipboard::read() {
  if (!available()) return std::nullopt;
  auto j = post(false, "");
  if (clock_->wait_for(READ_TIMEOUT_S + 0.5, j->done)) return std::nullopt;
  return j->result;
}

void X11Clipboard::run() {
  Display* d = conn_->display();
  const Atoms a(*conn_);
  auto log = logging::get("x11");
  // The largest property one request can carry, less room for the request's header.
  const long max_units =
      XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
  const auto max_bytes = static_cast<std::size_t>(std::max(0L, max_units * 4 - 64));

  std::optional<std::string> owned;  // the text while we own the selection
  Time owned_since = CurrentTime;
  std::deque<std::shared_ptr<job>> writes, reads;  // waiting for a time stamp / an answer
  bool read_started = false;
  Atom read_target = None;
  double read_deadline = 0;

  auto finish = [](const std::shared_ptr<job>& j) { j->done.cancel(); };

  auto start_read = [&] {
    if (read_started || reads.empty()) return;
    read_started = true;
    read_target = a.utf8;
    read_deadline = clock_->monotonic() + READ_TIMEOUT_S;
    XDeleteProperty(d, window_, a.incoming);
    XConvertSelection(d, a.clipboard, read_target, a.incoming, window_, CurrentTime);
  };
  auto end_read = [&](std::optional<std::string> result) {
    auto j = reads.front();
    reads.pop_front();
    j->result = std::move(result);
    finish(j);
    read_started = false;
    start_read();
  };

  auto answer = [&](const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    // Obsolete requestors name no property: the target's name serves.
    const Atom property = req.property == None ? req.target : req.property;
    const bool ours = owned && req.selection == a.clipboard &&
                      (req.time == CurrentTime || req.time >= owned_since);
    ErrorTrap trap(d);  // the requestor may be gone already
    if (ours && req.target == a.targets) {
      const Atom list[] = {a.targets, a.utf8, a.text_plain, a.string, a.timestamp};
      XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 5);
      reply.property = property;
    } else if (ours && req.target == a.timestamp) {
      const long stamp = static_cast<long>(owned_since);
      XChangeProperty(d, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      reply.property = property;
    } else if (ours &&
               (req.target == a.utf8 || req.target == a.text_plain || req.target == a.string)) {
      const std::string data = req.target == a.string ? to_latin1(*owned) : *owned;
      // Beyond one request the transfer would need INCR, which texts of a message never
      // reach: such a request is refused rather than cut.
      if (data.size() <= max_bytes && data.size() <= static_cast<std::size_t>(INT_MAX)) {
        XChangeProperty(d, req.requestor, property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        reply.property = property;
      } else {
        log->warn("Portapapeles: texto de {} bytes demasiado grande para entregarlo", data.size());
      }
    }
    XEvent ev{};
    ev.xselection = reply;
    XSendEvent(d, req.requestor, False, NoEventMask, &ev);
    (void)trap.sync();
  };

  auto converted = [&](const XSelectionEvent& sel) {
    if (!read_started || sel.requestor != window_ || sel.selection != a.clipboard) return;
    if (sel.property == None) {
      if (read_target == a.utf8) {  // an owner that knows only the old Latin-1 form
        read_target = a.string;
        XConvertSelection(d, a.clipboard, read_target, a.incoming, window_, CurrentTime);
        return;
      }
      end_read(std::nullopt);
      return;
    }
    Atom type = None;
    auto bytes = read_text_property(*conn_, window_, sel.property, AnyPropertyType, &type);
    XDeleteProperty(d, window_, sel.property);
    if (!bytes || type == a.incr) {
      end_read(std::nullopt);
    } else if (type == a.string) {
      end_read(from_latin1(*bytes));
    } else {
      end_read(utf8::repair(*bytes));
    }
  };

  while (!stop_ && !conn_->broken()) {
    std::deque<std::shared_ptr<job>> fresh;
    {
      std::lock_guard lock(mutex_);
      fresh.swap(incoming_);
    }
    for (auto& j : fresh) {
      if (j->is_write) {
        // A zero-length append makes the server send a PropertyNotify with its current
        // time, which the selection's ownership must carry (not CurrentTime).
        XChangeProperty(d, window_, a.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        writes.push_back(std::move(j));
      } else {
        reads.push_back(std::move(j));
      }
    }
    start_read();
    XFlush(d);

    int timeout_ms = -1;
    if (read_started) {
      const double left = read_deadline - clock_->monotonic();
      timeout_ms = left > 0 ? static_cast<int>(left * 1000) + 1 : 0;
    }
    if (!wait_for_event(*conn_, wake_, timeout_ms)) wake_.drain();

    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      switch (ev.type) {
        case PropertyNotify:
          if (ev.xproperty.window == window_ && ev.xproperty.atom == a.stamp && !writes.empty()) {
            auto j = writes.front();
            writes.pop_front();
            owned = j->text;
            owned_since = ev.xproperty.time;
            XSetSelectionOwner(d, a.clipboard, window_, owned_since);
            j->ok = XGetSelectionOwner(d, a.clipboard) == window_;
            if (!j->ok) owned.reset();
            finish(j);
          }
          break;
        case SelectionRequest:
          answer(ev.xselectionrequest);
          break;
        case SelectionClear:
          if (ev.xselectionclear.selection == a.clipboard &&
              ev.xselectionclear.time >= owned_since) {
            owned.reset();  // another program took the clipboard
          }
          break;
        case SelectionNotify:
          converted(ev.xselection);
          break;
        default:
          break;
      }
    }
    if (read_started && clock_->monotonic() >= read_deadline) end_read(std::nullopt);
  }

  // Nobody waits for an answer any longer than this.
  for (auto* queue : {&writes, &reads}) {
    for (auto& j : *queue) finish(j);
  }
  std::lock_guard lock(mutex_);
  for (auto& j : incoming_) finish(j);
}

}  // namespace tavlin::x11
