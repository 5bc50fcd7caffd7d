#include "platform/linux/x11_window_title.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <deque>
#include <vector>

#include "base/utf8.h"

namespace tavlin::x11 {
namespace {

// Bounds of the search below a top-level window for the client that carries WM_STATE
// (a reparenting window manager's frame holds it a level or two down).
constexpr int CLIENT_SEARCH_LIMIT = 256;

std::string from_latin1(const std::string& latin1) {
  std::string out;
  for (char c : latin1) utf8::append(out, static_cast<unsigned char>(c));
  return out;
}

struct Tree {
  Window parent = None;
  std::vector<Window> children;
};

std::optional<Tree> query_tree(const Connection& c, Window w) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned n = 0;
  ErrorTrap trap(c.display());
  const Status ok = XQueryTree(c.display(), w, &root, &parent, &children, &n);
  Tree t;
  t.parent = parent;
  if (children != nullptr) {
    t.children.assign(children, children + n);
    XFree(children);
  }
  if (trap.sync() != Success || ok == 0) return std::nullopt;
  return t;
}

}  // namespace

X11WindowTitle::X11WindowTitle(const std::string& display) : conn_(Connection::open(display)) {
  if (!conn_) return;
  check_atom_ = conn_->atom("_NET_SUPPORTING_WM_CHECK");
  active_atom_ = conn_->atom("_NET_ACTIVE_WINDOW");
  net_name_atom_ = conn_->atom("_NET_WM_NAME");
  // A window manager that starts, or one that replaces another, names its check window on
  // the root window: that change withdraws the trust in the check window we know.
  XSelectInput(conn_->display(), conn_->root(), PropertyChangeMask);
  XSync(conn_->display(), False);
}

// What the server has told us so far: a check window destroyed or no longer named on the
// root window is no longer trusted, the title of a window renamed or destroyed no longer
// known. Events before a reply arrive before it, so after any round trip the queue holds
// every such change the server had made until then.
void X11WindowTitle::read_events() {
  Display* d = conn_->display();
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
    } else if (ev.type == DestroyNotify) {
      if (ev.xdestroywindow.window == wm_check_) {
        wm_check_ = None;
        active_known_ = false;
      }
      if (ev.xdestroywindow.window == titled_) title_.reset();
    } else if (ev.type == PropertyNotify) {
      const XPropertyEvent& p = ev.xproperty;
      if (p.window == conn_->root() && (p.atom == check_atom_ || p.atom == active_atom_)) {
        active_known_ = false;
        if (p.atom == check_atom_) wm_check_ = None;
      }
      if (p.window == titled_ && (p.atom == net_name_atom_ || p.atom == XA_WM_NAME)) {
        title_.reset();
      }
    }
  }
}

// The title of the active window: read once, then known until the window is renamed or
// destroyed (the server says so before its answer to the read of the active window).
// Inside the caller's ErrorTrap.
std::optional<std::string> X11WindowTitle::active_title(Window w) {
  if (w == titled_ && title_) return title_;
  Display* d = conn_->display();
  if (titled_ != None && titled_ != w && titled_ != wm_check_) {
    XSelectInput(d, titled_, NoEventMask);  // an error if it is gone, which the trap keeps
  }
  titled_ = None;
  title_.reset();
  // Watched before it is read: a change after the read is reported.
  XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask);
  std::optional<std::string> title = title_of(w);
  if (title) {
    titled_ = w;
    title_ = title;
  }
  return title;
}

std::optional<std::string> X11WindowTitle::foreground_title() {
  std::lock_guard lock(mutex_);
  return read_title();
}

std::optional<std::string> X11WindowTitle::foreground_title_as_told() {
  std::lock_guard lock(mutex_);
  if (!conn_ || conn_->broken()) return std::nullopt;
  read_events();  // what the server has sent by now, without asking it
  if (wm_check_ != None && active_known_ && active_ != None && active_ == titled_ && title_) {
    return title_;
  }
  return read_title();
}

std::optional<std::string> X11WindowTitle::read_title() {
  if (!conn_ || conn_->broken()) return std::nullopt;
  read_events();
  std::optional<std::string> title;
  {
    // One sync for the window manager's word and the title: each read below is a single
    // round trip, a window gone meanwhile an error the trap keeps. A send looks here
    // right before its text goes in.
    ErrorTrap trap(conn_->display());
    if (const std::optional<Window> active = active_window()) title = active_title(*active);
  }
  if (!title) {  // no window manager to trust, or its active window has gone
    const std::optional<Window> w = focus_top_level();
    // A lost connection answers every request with nothing: that is no reading at all.
    if (!w || conn_->broken()) return std::nullopt;
    // Nothing in front (the focus on the root window or nowhere): keys would go to no
    // program's window, which is no more X than a window without a title.
    if (*w == None) return std::string();
    ErrorTrap trap(conn_->display());
    title = title_of(*w);
  }
  if (conn_->broken()) return std::nullopt;
  return title;
}

// The window manager's active window, trusted only while the window manager that set it
// still runs (its check window exists and names itself); whether the window itself still
// exists, reading its title tells. Inside the caller's ErrorTrap.
std::optional<Window> X11WindowTitle::active_window() {
  // Twice at most: a window manager that replaced the one we trusted is asked at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (wm_check_ == None && !window_manager_runs()) return std::nullopt;
    const auto active = read_long_property_trapped(*conn_, conn_->root(), active_atom_, XA_WINDOW);
    // The reply came after every event the server sent before it: a window manager that
    // left before the read is known now, and its record of the active window not trusted.
    read_events();
    if (wm_check_ == None) continue;
    // Known until the root window reports a change (the events up to this reply are read).
    active_ = active.value ? static_cast<Window>(*active.value) : None;
    active_known_ = true;
    if (!active.value || *active.value == None) return std::nullopt;
    return static_cast<Window>(*active.value);
  }
  return std::nullopt;
}

// Whether a window manager runs, read from the server; its check window is then watched
// for its end. Inside the caller's ErrorTrap.
bool X11WindowTitle::window_manager_runs() {
  const auto check = read_long_property_trapped(*conn_, conn_->root(), check_atom_, XA_WINDOW);
  if (!check.value || *check.value == None) return false;
  const auto window = static_cast<Window>(*check.value);
  // Watched before it is read: a check window destroyed after the read is reported.
  XSelectInput(conn_->display(), window, StructureNotifyMask);
  const auto self = read_long_property_trapped(*conn_, window, check_atom_, XA_WINDOW);
  if (!self.value || *self.value != window) return false;
  // Read again now that it is watched: a change of the root window's record since the
  // first read would not have withdrawn a trust not yet given.
  const auto again = read_long_property_trapped(*conn_, conn_->root(), check_atom_, XA_WINDOW);
  if (!again.value || *again.value != window) return false;
  wm_check_ = window;
  return true;
}

bool X11WindowTitle::has_wm_state(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(conn_->display());
  XGetWindowProperty(conn_->display(), w, conn_->atom("WM_STATE"), 0, 0, False, AnyPropertyType,
                     &type, &format, &items, &after, &data);
  if (data != nullptr) XFree(data);
  return trap.sync() == Success && type != None;
}

// The input focus's top-level window: up from the focus to the first window with WM_STATE,
// else down from the child of the root window, else that child itself. None when no window
// has the focus (the root window, none, or nothing under the pointer); nothing when a
// window went away while we looked.
std::optional<Window> X11WindowTitle::focus_top_level() {
  Display* d = conn_->display();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == PointerRoot) {  // keys go to the window under the pointer
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, conn_->root(), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
      return std::nullopt;  // the pointer is on another screen, whose windows we do not read
    }
    focus = child;
  }
  if (focus == None || focus == conn_->root()) return static_cast<Window>(None);

  Window w = focus;
  Window top = focus;
  while (true) {
    if (has_wm_state(w)) return w;
    const auto tree = query_tree(*conn_, w);
    if (!tree) return std::nullopt;  // gone while we looked
    top = w;
    if (tree->parent == None || tree->parent == conn_->root()) break;
    w = tree->parent;
  }
  std::deque<Window> queue{top};
  for (int seen = 0; !queue.empty() && seen < CLIENT_SEARCH_LIMIT; ++seen) {
    const Window next = queue.front();
    queue.pop_front();
    if (next != top && has_wm_state(next)) return next;
    if (const auto tree = query_tree(*conn_, next)) {
      queue.insert(queue.end(), tree->children.begin(), tree->children.end());
    }
  }
  return top;
}

// _NET_WM_NAME, else WM_NAME in whatever encoding it carries; empty for a window without
// a name, nothing when the window has gone. Bytes that are not UTF-8 are repaired here.
std::optional<std::string> X11WindowTitle::title_of(Window w) {
  const Atom utf8_string = conn_->atom("UTF8_STRING");
  const auto name = read_text_property_trapped(*conn_, w, net_name_atom_, utf8_string);
  if (!name.window_exists) return std::nullopt;
  if (name.text) return utf8::repair(*name.text);
  Atom type = None;
  auto wm_name = read_text_property_trapped(*conn_, w, XA_WM_NAME, AnyPropertyType, &type);
  if (!wm_name.window_exists) return std::nullopt;
  if (!wm_name.text) return std::string();
  std::string* raw = &*wm_name.text;
  if (type == XA_STRING) return from_latin1(*raw);
  if (type == conn_->atom("COMPOUND_TEXT")) {
    XTextProperty prop{};
    prop.value = reinterpret_cast<unsigned char*>(raw->data());
    prop.encoding = type;
    prop.format = 8;
    prop.nitems = raw->size();
    char** list = nullptr;
    int count = 0;
    std::string out;
    if (Xutf8TextPropertyToTextList(conn_->display(), &prop, &list, &count) >= Success &&
        list != nullptr) {
      for (int i = 0; i < count; ++i) out += list[i];
      XFreeStringList(list);
      return utf8::repair(out);
    }
  }
  return utf8::repair(*raw);
}

}  // namespace tavlin::x11
