/*
 * Asks KWin for the active window's caption by having it run a script that calls back over D-Bus.
 * Each question writes the script with a new nonce, loads and runs it, waits on a condition
 * variable until on_report stores the answer, then unloads it. The wait blocks its thread, so the
 * report has to be delivered on another one; mutex_ guards the nonce, the sender and the caption
 * they share.
 */
#include "platform/wayland/kwin_window_title.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/wayland/wayland_connection.h"

namespace tavlin::wl {
namespace {

constexpr char KWIN[] = "org.kde.KWin";
constexpr int UNLOAD_WAIT_MS = 200;
constexpr char OUR_PATH[] = "/app/tavlin/KWinCaption";
constexpr char OUR_IFACE[] = "app.tavlin.KWinCaption";
constexpr char OUR_XML[] =
    "<node><interface name='app.tavlin.KWinCaption'><method name='Report'>"
    "<arg type='s' name='nonce' direction='in'/><arg type='s' name='caption' direction='in'/>"
    "</method></interface></node>";

// Sixteen hex digits from 64 random bits, lowest digit first: 0x1f gives "f1" and fourteen zeros.
// Hex digits need no escaping inside the script's string or the plugin's name.
std::string fresh_nonce() {
  std::random_device rd;
  const std::uint64_t n = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out(16, '0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = HEX[(n >> (4 * i)) & 0xf];
  return out;
}

// A folder of ours alone (0700) in the session's runtime folder, else the temporary one.
std::filesystem::path private_folder() {
  std::error_code ec;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value leaves the base empty, which leads to the temporary folder
  // below.
  std::filesystem::path base = runtime != nullptr && *runtime == '/' ? runtime : "";
  if (base.empty() || !std::filesystem::is_directory(base, ec)) {
    base = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
  }
  // mkdtemp replaces the X's in place, so the string then holds the real name. An empty path tells
  // open() that no folder was made.
  std::string pattern = (base / "tavlin-kwin-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

bool write_script(const std::filesystem::path& file, const std::string& text) {
  // The same file is rewritten for each question, hence O_TRUNC; O_NOFOLLOW refuses a symbolic
  // link in its place. A short write counts as failure, so KWin is not given half a script.
  const OwnedFd fd{
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (fd.fd < 0) return false;
  return ::write(fd.fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace

std::string caption_script(const std::string& destination, const std::string& nonce) {
  return "(function () {\n"
         "  var w = workspace.activeWindow !== undefined ? workspace.activeWindow\n"
         "                                               : workspace.activeClient;\n"
         "  callDBus(\"" +
         destination + "\", \"" + OUR_PATH + "\", \"" + OUR_IFACE + "\", \"Report\", \"" + nonce +
         "\",\n"
         "           w ? String(w.caption) : \"\");\n"
         "})();\n";
}

std::string bounded_caption(const std::string& caption, std::size_t limit) {
  if (caption.size() <= limit) return caption;
  // The caption is longer than limit here, so caption[end] exists. With limit 4 and "abcé" (5
  // bytes), byte 4 continues the é, so end steps back to 3 and "abc" remains.
  std::size_t end = limit;
  // Back to the first byte of a character (continuation bytes are 10xxxxxx).
  while (end > 0 && (static_cast<unsigned char>(caption[end]) & 0xc0) == 0x80) --end;
  return caption.substr(0, end);
}

std::unique_ptr<KWinWindowTitle> KWinWindowTitle::open(std::shared_ptr<BusConnection> bus,
                                                       int wait_ms) {
  if (!bus) return nullptr;
  const auto owner = bus->name_owner(KWIN, wait_ms);
  if (!owner || owner->empty()) return nullptr;
  std::unique_ptr<KWinWindowTitle> t(new KWinWindowTitle());
  t->bus_ = std::move(bus);
  t->wait_ms_ = wait_ms;
  t->dir_ = private_folder();
  if (t->dir_.empty()) return nullptr;
  // The callback holds a bare pointer, which stays valid because the object lives on the heap and
  // the destructor drops object_ first.
  t->object_ = t->bus_->serve(OUR_PATH, OUR_XML,
                              [self = t.get()](const std::string& sender, const std::string&,
                                               GVariant* params) -> GVariant* {
                                self->on_report(sender, params);
                                return nullptr;  // an empty reply
                              });
  if (!t->object_) return nullptr;
  return t;
}

KWinWindowTitle::~KWinWindowTitle() {
  object_.reset();  // no report arrives once the members below are gone
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void KWinWindowTitle::on_report(const std::string& sender, GVariant* params) {
  const gchar* nonce = nullptr;
  const gchar* caption = nullptr;
  // The format must match the two strings declared in OUR_XML. Both pointers borrow from params,
  // so the caption is copied into caption_ before returning.
  g_variant_get(params, "(&s&s)", &nonce, &caption);
  std::lock_guard lock(mutex_);
  // Only KWin's answer to the question in flight: a late one, or anyone else's, is dropped.
  if (nonce_.empty() || sender != kwin_ || nonce != std::string_view(nonce_)) return;
  caption_ = bounded_caption(caption, MAX_CAPTION);
  reported_.notify_all();
}

std::optional<std::string> KWinWindowTitle::foreground_title() {
  // Held for the whole question, because the script file, nonce_ and caption_ serve one question
  // at a time.
  std::lock_guard ask(ask_mutex_);
  const Deadline deadline(wait_ms_);
  // Looked up each time, as a restarted KWin has a new unique name. The calls below go to that
  // name, and on_report accepts only that sender.
  const auto kwin = bus_->name_owner(KWIN, deadline.left_ms());
  if (!kwin || kwin->empty()) return std::nullopt;
  const std::string nonce = fresh_nonce();
  const auto script = dir_ / "caption.js";
  if (!write_script(script, caption_script(bus_->unique_name(), nonce))) return std::nullopt;
  {
    // Set before the script can run, or an early report would be dropped. Clearing caption_ keeps
    // the previous answer from ending the wait at once.
    std::lock_guard lock(mutex_);
    kwin_ = *kwin;
    nonce_ = nonce;
    caption_.reset();
  }
  const std::string plugin = "tavlin-caption-" + nonce;
  const Variant loaded =
      bus_->call(*kwin, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                 g_variant_new("(ss)", script.c_str(), plugin.c_str()), "(i)", deadline.left_ms());
  // Stays -1 when the call fails; a negative id in the reply likewise skips the run.
  gint32 id = -1;
  if (loaded) g_variant_get(loaded.get(), "(i)", &id);
  std::optional<std::string> caption;
  if (id >= 0) {
    // KWin 5 names the script's object by its number alone, KWin 6 under /Scripting.
    const std::string number = std::to_string(id);
    // The second path is tried only if the first call fails: for id 7, "/7" and then
    // "/Scripting/Script7".
    const bool ran = bus_->call(*kwin, "/" + number, "org.kde.kwin.Script", "run", nullptr, "()",
                                deadline.left_ms()) ||
                     bus_->call(*kwin, "/Scripting/Script" + number, "org.kde.kwin.Script", "run",
                                nullptr, "()", deadline.left_ms());
    std::unique_lock lock(mutex_);
    if (ran) {
      // The predicate is checked before sleeping, so a report that came during the run call is not
      // missed.
      reported_.wait_for(lock, std::chrono::milliseconds(deadline.left_ms()),
                         [&] { return caption_.has_value(); });
    }
    // Empty after a timeout; a report that arrived although the run call failed is still used.
    caption = caption_;
  }
  if (loaded) {
    // Even past the bound: a script left loaded would stay in KWin for the session.
    bus_->call(*kwin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
               g_variant_new("(s)", plugin.c_str()), "(b)", UNLOAD_WAIT_MS);
  }
  std::lock_guard lock(mutex_);
  // With no question in flight, on_report drops whatever comes late.
  nonce_.clear();
  return caption;
}

}  // namespace tavlin::wl
