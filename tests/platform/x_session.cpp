/*
 * Gives desktop tests a live X display and a window whose state they can read. The XSession
 * constructor starts Xvfb, reads its display number from a pipe, exports DISPLAY and may then
 * start openbox; a startup step that fails leaves its message in error_. TextBoxWindow starts a
 * separate program and learns about it through files: one holds the window id and marks it ready,
 * the others feed text(), events() and sent(). The session must exist first, because the window
 * finds its display through the environment.
 */
#include "platform/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavlin::test {

std::optional<std::string> XSession::missing() {
  if (run_command("command -v Xvfb >/dev/null 2>&1").exit_code != 0) {
    return "Xvfb no está instalado (paquete xvfb): las pruebas del escritorio X11 no corren";
  }
  return std::nullopt;
}

namespace {

// True once a window manager answers for the screen: its check window names itself.
bool window_manager_running(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool running = false;
  if (XGetWindowProperty(d, XDefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr && items == 1) {
    // Xlib stores each 32-bit property item in a C long, so the value is read as unsigned long and
    // not as a 32-bit type.
    running = *reinterpret_cast<unsigned long*>(data) != 0;
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return running;
}

}  // namespace

XSession::XSession(bool window_manager) {
  // Saved before the first early return, since the destructor restores or unsets DISPLAY even
  // after a failed start.
  if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
  for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK"}) {
    no_wayland_.push_back(std::make_unique<EnvGuard>(name, std::nullopt));
  }
  no_wayland_.push_back(std::make_unique<EnvGuard>("XDG_SESSION_TYPE", "x11"));
  // Xvfb picks a free display number itself and writes it into the pipe.
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe";
    return;
  }
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                               "1920x1080x24", "-nolisten", "tcp", "-noreset"},
      SpawnOptions().output_to(dir_ / "xvfb.log").appending());
  // With the parent's write end closed, read() returns 0 as soon as Xvfb dies, instead of poll()
  // waiting out its 10 s.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The number may arrive in pieces, so only the newline proves it complete: "99\n" ends up as
  // ":99".
  while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb no arrancó: " + read_file(dir_ / "xvfb.log");
    return;
  }
  display_ = number.substr(0, number.find('\n'));
  display_.insert(display_.begin(), ':');
  setenv("DISPLAY", display_.c_str(), 1);
  if (window_manager) {
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                  SpawnOptions().output_to(dir_ / "openbox.log").appending());
    if (!eventually([this] { return window_manager_running(display_); })) {
      error_ = "openbox no arrancó: " + read_file(dir_ / "openbox.log");
    }
  }
}

XSession::~XSession() {
  // The window manager is a client of the server, so it goes first; after stop_server() both
  // resets do nothing.
  wm_.reset();
  server_.reset();
  if (old_display_) {
    setenv("DISPLAY", old_display_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  no_wayland_.clear();
}

CommandResult XSession::run(const std::string& command) const {
  return run_command("DISPLAY=" + display_ + " " + command + " 2>>" +
                     shell_quote((dir_ / "commands.log").string()));
}

TextBoxWindow::TextBoxWindow(const XSession& x, const std::string& title, bool composer)
    : TextBoxWindow(x.dir().path(), x.next_serial(), title, composer) {}

TextBoxWindow::TextBoxWindow(const std::filesystem::path& dir, int serial, const std::string& title,
                             bool composer, const std::string& program_path) {
  const std::string stem = "box" + std::to_string(serial);
  text_file_ = dir / (stem + ".text");
  events_file_ = dir / (stem + ".events");
  const auto id_file = dir / (stem + ".id");
  const std::string program = program_path.empty() ? TAVLIN_TEXT_BOX : program_path;
  std::vector<std::string> argv{program, title, text_file_.string(), events_file_.string(),
                                id_file.string()};
  if (composer) {
    sent_file_ = dir / (stem + ".sent");
    argv.push_back(sent_file_.string());
  }
  child_ =
      std::make_unique<Child>(argv, SpawnOptions().output_to(dir / (stem + ".log")).appending());
  // The file can exist before its content is written, hence the check for both. On a timeout
  // window_id_ stays empty and ok() reports false.
  eventually([&] { return std::filesystem::exists(id_file) && !read_file(id_file).empty(); });
  if (std::filesystem::exists(id_file)) window_id_ = read_file(id_file);
  while (!window_id_.empty() && std::isspace(static_cast<unsigned char>(window_id_.back()))) {
    window_id_.pop_back();
  }
}

std::string TextBoxWindow::text() const {
  return std::filesystem::exists(text_file_) ? read_file(text_file_) : "";
}

std::vector<std::string> TextBoxWindow::events() const {
  std::vector<std::string> out;
  std::ifstream in(events_file_);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each record is a decimal length, a newline, that many bytes and one separator byte, so a message
// may itself contain newlines. In "5\nhello\n2\nhi\n" the first newline is at 1, "hello" starts at
// 2 and the next record at 1 + 1 + 5 + 1 = 8. A record still being written ends the loop and is
// left for a later call.
std::vector<std::string> TextBoxWindow::sent() const {
  std::vector<std::string> out;
  if (sent_file_.empty() || !std::filesystem::exists(sent_file_)) return out;
  const std::string all = read_file(sent_file_);
  std::size_t at = 0;
  while (at < all.size()) {
    const auto nl = all.find('\n', at);
    if (nl == std::string::npos) break;
    const std::size_t n = std::stoul(all.substr(at, nl - at));
    if (nl + 1 + n > all.size()) break;
    out.push_back(all.substr(nl + 1, n));
    at = nl + 1 + n + 1;
  }
  return out;
}

std::string TextBoxWindow::wait_for_text(const std::string& expected, double seconds) const {
  eventually([&] { return text() == expected; }, seconds);
  return text();
}

}  // namespace tavlin::test
