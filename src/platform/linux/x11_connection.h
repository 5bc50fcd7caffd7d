// One X connection and what every X11 part of the desktop needs around it: opening with
// XInitThreads first, an error trap scoped to a call, a server that goes away without
// ending the process, and a wake-up for a thread that waits on its connection.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace tavlin::x11 {

class Connection {
 public:
  // Opens the display `name` (empty: $DISPLAY); nothing when it cannot be reached.
  static std::unique_ptr<Connection> open(const std::string& name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  Window root() const { return root_; }
  int fd() const { return XConnectionNumber(display_); }
  // True once the server has gone away; every later call on the display does nothing.
  bool broken() const { return broken_.load(); }
  Atom atom(const char* name) const;

 private:
  explicit Connection(Display* d);
  static void on_io_error(Display* d, void* self);

  Display* display_;
  Window root_;
  std::atomic<bool> broken_{false};
};

class ErrorTrap;
// The process-wide X error handler: errors inside a trap go to it, others are logged.
int handle_error(Display* display, XErrorEvent* error);

// Catches the X errors of the requests made on `display` by this thread while it lives,
// instead of letting them reach the process-wide handler.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request so far; the first error code seen
  // (BadAccess, BadWindow...) or Success.
  int sync();

 private:
  friend int handle_error(Display*, XErrorEvent*);
  Display* display_;
  int error_ = Success;
  ErrorTrap* outer_;
};

// An eventfd that wakes a thread waiting on its connection (a hook being removed, a
// request posted to the clipboard's thread).
class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  bool valid() const { return fd_ >= 0; }
  void wake();
  void drain();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until the connection has an event queued, `wake` is signalled or `timeout_ms`
// passes (negative: no limit). True when an X event can be read.
bool wait_for_event(const Connection& c, const WakeFd& wake, int timeout_ms);

// Reads and drops the events queued on a connection that asks for none: the server still
// sends every client keymap notices, which would pile up unread. True when one of them
// said the keymap changed.
bool discard_events(const Connection& c);

// The bytes of an 8-bit window property of type `type` (any type when AnyPropertyType;
// `actual_type` tells which); nothing when the property is missing, of another form,
// larger than 4 MiB or unreadable (a window gone).
std::optional<std::string> read_text_property(const Connection& c, Window w, Atom property,
                                              Atom type, Atom* actual_type = nullptr);

// The first value of a 32-bit property of type `type` (WINDOW, ATOM, CARDINAL).
std::optional<unsigned long> read_long_property(const Connection& c, Window w, Atom property,
                                                Atom type);

// A property read inside an ErrorTrap the caller holds: one round trip, where the reads
// above each sync before and after. The value, nothing when the property is missing or of
// another form, and whether the window was there to be read (false: it has gone).
struct TrappedRead {
  std::optional<std::string> text;
  std::optional<unsigned long> value;
  bool window_exists = true;
};
TrappedRead read_text_property_trapped(const Connection& c, Window w, Atom property, Atom type,
                                       Atom* actual_type = nullptr);
TrappedRead read_long_property_trapped(const Connection& c, Window w, Atom property, Atom type);

}  // namespace tavlin::x11
