#include "platform/linux/x11_connection.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "base/logging.h"

namespace tavlin::x11 {
namespace {

// Xlib's error handler is one function for the whole process and carries no user data,
// so the trap open on the calling thread is found through this thread's own pointer.
thread_local ErrorTrap* current_trap = nullptr;

int handle_io_error(Display*) {
  logging::get("x11")->warn("Se perdió la conexión con la pantalla X");
  return 0;
}

void install_handlers_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(handle_error);
    XSetIOErrorHandler(handle_io_error);
  });
}

}  // namespace

// An error outside a trap is logged and ignored: Xlib's own handler would end the process.
int handle_error(Display* d, XErrorEvent* e) {
  for (ErrorTrap* t = current_trap; t != nullptr; t = t->outer_) {
    if (t->display_ == d) {
      if (t->error_ == Success) t->error_ = e->error_code;
      return 0;
    }
  }
  logging::get("x11")->warn("Error de X ignorado: código {}, petición {}.{}", e->error_code,
                            e->request_code, e->minor_code);
  return 0;
}

std::unique_ptr<Connection> Connection::open(const std::string& name) {
  install_handlers_once();
  Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (d == nullptr) return nullptr;
  return std::unique_ptr<Connection>(new Connection(d));
}

Connection::Connection(Display* d) : display_(d), root_(XDefaultRootWindow(d)) {
  // When the server goes away the display is marked dead instead of ending the process.
  XSetIOErrorExitHandler(d, on_io_error, this);
}

Connection::~Connection() {
  XCloseDisplay(display_);
}

void Connection::on_io_error(Display*, void* self) {
  static_cast<Connection*>(self)->broken_ = true;
}

Atom Connection::atom(const char* name) const {
  return XInternAtom(display_, name, False);
}

namespace {

// Waits until the server has handled every request made so far. When the last one has
// been answered already (a request with a reply was the last), every error of those before
// it has been read and handled too: that costs no round trip.
void sync_unanswered(Display* d) {
  if (XNextRequest(d) - 1 != XLastKnownRequestProcessed(d)) XSync(d, False);
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  sync_unanswered(display_);  // errors of earlier requests are not this trap's
  error_ = Success;
  current_trap = this;
}

ErrorTrap::~ErrorTrap() {
  sync_unanswered(display_);
  current_trap = outer_;
}

int ErrorTrap::sync() {
  sync_unanswered(display_);
  return error_;
}

WakeFd::WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) close(fd_);
}

void WakeFd::wake() {
  const std::uint64_t one = 1;
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeFd::drain() {
  std::uint64_t value = 0;
  while (read(fd_, &value, sizeof value) > 0) {
  }
}

bool wait_for_event(const Connection& c, const WakeFd& wake, int timeout_ms) {
  if (XPending(c.display()) > 0) return true;
  pollfd fds[2] = {{c.fd(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  const int n = poll(fds, 2, timeout_ms);
  if (n <= 0) return false;
  if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
    XPending(c.display());  // lets Xlib see the closed socket and mark the display dead
    return false;
  }
  return (fds[0].revents & POLLIN) != 0 && XPending(c.display()) > 0;
}

bool discard_events(const Connection& c) {
  Display* d = c.display();
  bool remapped = false;
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != MappingNotify) continue;
    XRefreshKeyboardMapping(&ev.xmapping);
    remapped = remapped || ev.xmapping.request == MappingKeyboard;
  }
  return remapped;
}

namespace {

struct XFreeDeleter {
  void operator()(unsigned char* p) const { XFree(p); }
};

struct PropertyData {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  std::unique_ptr<unsigned char, XFreeDeleter> data;
};

// Xlib answers a request that has a reply with a status other than Success when the
// server sent an error instead (a window gone): inside a trap, no sync is needed to see it.
std::optional<PropertyData> get_property_trapped(const Connection& c, Window w, Atom property,
                                                 Atom type, long max_longs, bool* failed) {
  PropertyData p;
  unsigned char* raw = nullptr;
  const int rc = XGetWindowProperty(c.display(), w, property, 0, max_longs, False, type, &p.type,
                                    &p.format, &p.items, &p.after, &raw);
  p.data.reset(raw);
  *failed = rc != Success;
  if (rc != Success || p.type == None || raw == nullptr) return std::nullopt;
  return p;
}

std::optional<PropertyData> get_property(const Connection& c, Window w, Atom property, Atom type,
                                         long max_longs) {
  ErrorTrap trap(c.display());
  bool failed = false;
  auto p = get_property_trapped(c, w, property, type, max_longs, &failed);
  if (trap.sync() != Success || failed) return std::nullopt;
  return p;
}

std::optional<std::string> text_of(const std::optional<PropertyData>& p, Atom type,
                                   Atom* actual_type) {
  if (!p || p->format != 8 || p->after > 0 || (type != AnyPropertyType && p->type != type)) {
    return std::nullopt;
  }
  if (actual_type != nullptr) *actual_type = p->type;
  return std::string(reinterpret_cast<const char*>(p->data.get()), p->items);
}

std::optional<unsigned long> long_of(const std::optional<PropertyData>& p, Atom type) {
  if (!p || p->format != 32 || p->type != type || p->items < 1) return std::nullopt;
  // Xlib hands 32-bit items over as longs.
  return *reinterpret_cast<const unsigned long*>(p->data.get());
}

}  // namespace

std::optional<std::string> read_text_property(const Connection& c, Window w, Atom property,
                                              Atom type, Atom* actual_type) {
  return text_of(get_property(c, w, property, type, 1 << 20), type, actual_type);
}

std::optional<unsigned long> read_long_property(const Connection& c, Window w, Atom property,
                                                Atom type) {
  return long_of(get_property(c, w, property, type, 1), type);
}

TrappedRead read_text_property_trapped(const Connection& c, Window w, Atom property, Atom type,
                                       Atom* actual_type) {
  bool failed = false;
  auto p = get_property_trapped(c, w, property, type, 1 << 20, &failed);
  TrappedRead out;
  out.window_exists = !failed;
  out.text = text_of(p, type, actual_type);
  return out;
}

TrappedRead read_long_property_trapped(const Connection& c, Window w, Atom property, Atom type) {
  bool failed = false;
  auto p = get_property_trapped(c, w, property, type, 1, &failed);
  TrappedRead out;
  out.window_exists = !failed;
  out.value = long_of(p, type);
  return out;
}

}  // namespace tavlin::x11
