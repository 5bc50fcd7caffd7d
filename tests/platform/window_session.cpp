/*
 * Builds a private desktop for window tests and offers helpers that look at and drive windows on
 * it. SetUp lays out a home directory, points the process environment at it, registers scripts
 * that record what gets opened, then starts a session bus and an X session. The free functions
 * reach that X session through the current session pointer, so those needing it work only between
 * SetUp and TearDown. A typical path is find_window by title, whose id then goes to the geometry,
 * size hint or close helpers.
 */
#include "platform/window_session.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "support/process.h"

namespace tavlin::test {
namespace {

// Returns a reference, so SetUp and TearDown assign the shared pointer through the call itself.
WindowSession*& current_session() {
  static WindowSession* session = nullptr;
  return session;
}

// Changes the whole process environment, replacing earlier values; TearDown does not restore them.
void set(const char* name, const std::filesystem::path& value) {
  setenv(name, value.c_str(), 1);
}

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

}  // namespace

WindowSession* WindowSession::current() {
  return current_session();
}

void WindowSession::SetUp() {
  current_session() = this;
  // A missing requirement ends setup through error_ before any directory, variable or process is
  // touched.
  if (auto missing = XSession::missing()) {
    error_ = *missing;
    return;
  }
  const auto& root = dir_.path();
  for (const char* sub : {"config", "data/applications", "cache", "runtime", "bin"}) {
    std::filesystem::create_directories(root / sub);
  }
  // The XDG base directory rules want the runtime directory accessible to its owner alone.
  chmod((root / "runtime").c_str(), 0700);
  set("HOME", root);
  set("XDG_CONFIG_HOME", root / "config");
  set("XDG_DATA_HOME", root / "data");
  set("XDG_CACHE_HOME", root / "cache");
  set("XDG_RUNTIME_DIR", root / "runtime");
  // Nothing of the machine's own desktop is reached: settings stay in memory, files are
  // read directly, and no accessibility bus is started on the private session.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GIO_USE_VFS", "local", 1);
  setenv("NO_AT_BRIDGE", "1", 1);

  // The stand-in default browser and file manager.
  opened_file_ = root / "opened.txt";
  const auto opener = root / "bin" / "opener";
  // Each call appends its first argument as one line, so opened() returns the requests in the
  // order they were written.
  write_file(opener,
             "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + shell_quote(opened_file_.string()) + "\n");
  chmod(opener.c_str(), 0755);
  write_file(
      root / "data/applications/tavlin-test-opener.desktop",
      "[Desktop Entry]\nType=Application\nName=Opener\nNoDisplay=true\nExec=" + opener.string() +
          " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\n");
  // HTML files open in an editor here, as on many desktops; it writes down "editor <file>".
  const auto editor = root / "bin" / "editor";
  write_file(editor, "#!/bin/sh\nprintf 'editor %s\\n' \"$1\" >> " +
                         shell_quote(opened_file_.string()) + "\n");
  chmod(editor.c_str(), 0755);
  write_file(root / "data/applications/tavlin-test-editor.desktop",
             "[Desktop Entry]\nType=Application\nName=Editor\nNoDisplay=true\nExec=" +
                 editor.string() + " %f\nMimeType=text/html;\n");
  write_file(root / "config/mimeapps.list",
             "[Default Applications]\n"
             "x-scheme-handler/http=tavlin-test-opener.desktop\n"
             "x-scheme-handler/https=tavlin-test-opener.desktop\n"
             "inode/directory=tavlin-test-opener.desktop\n"
             "text/html=tavlin-test-editor.desktop\n");

  // Tavlin's icon as an installation puts it, for the window to find in the icon theme.
  std::filesystem::copy(std::filesystem::path(TAVLIN_SOURCE_DIR) / "packaging" / "icons",
                        root / "data" / "icons", std::filesystem::copy_options::recursive);

  const auto bus_socket = root / "runtime" / "bus";
  // With --nofork the daemon stays the very process that bus_ holds, so resetting bus_ acts on it
  // and not on a parent that has already exited.
  bus_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                               "--address=unix:path=" + bus_socket.string()},
      SpawnOptions().output_to(root / "dbus.log").appending());
  // The daemon starts asynchronously; its socket file appearing is the sign that the address can
  // be published.
  if (!eventually([&] { return std::filesystem::exists(bus_socket); })) {
    error_ = "dbus-daemon no arrancó: " + read_file(root / "dbus.log");
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus_socket.string()).c_str(), 1);

  x_ = std::make_unique<XSession>(true);
  if (!x_->error().empty()) error_ = x_->error();
}

void WindowSession::TearDown() {
  // The toolkit's connection stays open: its loop never runs again, so it never notices
  // the server going (closing it here trips over WebKit's own hold on the display).
  x_.reset();
  bus_.reset();
  current_session() = nullptr;
}

// A file that does not exist yet gives an empty list, which is also the state after
// clear_opened().
std::vector<std::string> WindowSession::opened() const {
  std::vector<std::string> out;
  std::ifstream in(opened_file_);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void WindowSession::clear_opened() const {
  std::filesystem::remove(opened_file_);
}

// The title is used as a regular expression anchored at both ends, so "Tavlin" does not match
// "Tavlin 2", while a dot in it matches any character.
std::optional<std::string> find_window(const std::string& title) {
  const auto r = WindowSession::current()->x().run("xdotool search --onlyvisible --name " +
                                                   shell_quote("^" + title + "$"));
  const std::string id = trim(r.output);
  // Two matches print "123\n456", and the newline left after trimming rejects them: the result is
  // a single window or nothing.
  if (r.exit_code != 0 || id.empty() || id.find('\n') != std::string::npos) return std::nullopt;
  return id;
}

std::optional<WindowGeometry> window_geometry(const std::string& id) {
  const auto r = WindowSession::current()->x().run("xwininfo -id " + id);
  if (r.exit_code != 0) return std::nullopt;
  // Reads the number after a label, so "Width: 640" gives 640; a label that is absent gives -1.
  auto field = [&](const std::string& name) {
    std::smatch m;
    const std::regex re(name + ":\\s+(-?\\d+)");
    return std::regex_search(r.output, m, re) ? std::stoi(m[1]) : -1;
  };
  WindowGeometry g;
  g.x = field("Absolute upper-left X");
  g.y = field("Absolute upper-left Y");
  g.width = field("Width");
  g.height = field("Height");
  g.viewable = r.output.find("Map State: IsViewable") != std::string::npos;
  return g;
}

// Turns "program specified minimum size: 400 by 300" into "400x300", or returns an empty string
// when the hint is not set.
std::string window_min_size(const std::string& id) {
  const auto r = WindowSession::current()->x().run("xprop -id " + id + " WM_NORMAL_HINTS");
  std::smatch m;
  static const std::regex re("program specified minimum size: (\\d+) by (\\d+)");
  return std::regex_search(r.output, m, re) ? m[1].str() + "x" + m[2].str() : "";
}

bool screenshot(const std::filesystem::path& png) {
  return WindowSession::current()
             ->x()
             .run("import -window root " + shell_quote(png.string()))
             .exit_code == 0;
}

std::string pixel(const std::filesystem::path& png, int x, int y) {
  const auto r =
      run_command("convert " + shell_quote(png.string()) + " -crop 1x1+" + std::to_string(x) + "+" +
                  std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  std::smatch m;
  // The text output opens with a "# " header line, which cannot match because six hex digits must
  // follow the hash directly. If an alpha pair follows the colour, it is dropped.
  static const std::regex re("#([0-9A-Fa-f]{6})");
  return std::regex_search(r.output, m, re) ? "#" + m[1].str() : "";
}

// Asks the window to close as a window manager would, over a short-lived connection of its own.
// True means the request was sent, not that the window closed.
bool send_delete_request(const std::string& id) {
  Display* d = XOpenDisplay(WindowSession::current()->x().display().c_str());
  if (d == nullptr) return false;
  // Parsed as decimal, the form xdotool prints; a hexadecimal "0x1e" would stop at the x and give
  // 0.
  const Window w = std::stoul(id);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 makes Xlib read the payload from data.l, as longs.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &event);
  XFlush(d);
  XCloseDisplay(d);
  return true;
}

}  // namespace tavlin::test
