/*
 * Reads and writes the clipboard's text through the wlr data-control protocol. One thread
 * dispatches the compositor's events: an offer is announced, its types are added, then a selection
 * event keeps or drops it; requests to paste our own text are served there too. Other threads call
 * read() and write(), which share state with it under mutex_. Both can wait on events that thread
 * has to deliver, so neither belongs on it. Once gone_ is set, both give up at once.
 */
#include "platform/wayland/data_control_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/wayland/wayland_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tavlin::wl {
namespace {

// What we offer, most precise first; what we ask for, in the same order.
const char* const TEXT_TYPES[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                                  "STRING"};
constexpr int SELECTION_WAIT_MS = 1000;
// 64 × 1,048,576 = 67,108,864 bytes; read() gives up on anything longer.
constexpr std::size_t MAX_TEXT = 64u << 20;

// Hands `text` to a paster, giving up when it stops reading for SELECTION_WAIT_MS: the
// dispatch thread serves every other request too.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The limit starts anew at each stall, so a slow paster that keeps reading gets the whole
      // text. This relies on on_send() having made the descriptor non-blocking.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, SELECTION_WAIT_MS) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Owns the proxy: dropping the record also destroys the protocol object.
struct DataControlClipboard::offer {
  zwlr_data_control_offer_v1* proxy = nullptr;
  std::vector<std::string> types;
  ~offer() {
    if (proxy != nullptr) zwlr_data_control_offer_v1_destroy(proxy);
  }
};

std::shared_ptr<DataControlClipboard> DataControlClipboard::open() {
  auto conn = Connection::open();
  if (!conn || !conn->offers(zwlr_data_control_manager_v1_interface.name) ||
      !conn->offers(wl_seat_interface.name)) {
    return nullptr;
  }
  std::shared_ptr<DataControlClipboard> c(new DataControlClipboard());
  c->seat_ = static_cast<wl_seat*>(conn->bind(wl_seat_interface, 1));
  c->manager_ = static_cast<zwlr_data_control_manager_v1*>(
      conn->bind(zwlr_data_control_manager_v1_interface, 1));
  c->device_ = zwlr_data_control_manager_v1_get_data_device(c->manager_, c->seat_);
  static const zwlr_data_control_device_v1_listener listener = {
      &DataControlClipboard::on_data_offer, &DataControlClipboard::on_selection,
      &DataControlClipboard::on_finished, &DataControlClipboard::on_primary_selection};
  // The listener has to be in place before the roundtrip, whose events run on this thread; the
  // dispatch thread starts only after that.
  zwlr_data_control_device_v1_add_listener(c->device_, &listener, c.get());
  c->conn_ = std::move(conn);
  if (!c->conn_->roundtrip()) return nullptr;  // the selection of now arrives with it
  c->stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (c->stop_ < 0) return nullptr;
  c->thread_ = std::thread([raw = c.get()] { raw->dispatch_loop(); });
  return c;
}

DataControlClipboard::~DataControlClipboard() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    // After the join no callback can run, so the rest needs no lock. The proxies go while the
    // connection is still open, and the flush sends their destroy requests.
    thread_.join();
  }
  if (stop_ >= 0) ::close(stop_);
  offers_.clear();
  selection_.reset();
  if (source_ != nullptr) zwlr_data_control_source_v1_destroy(source_);
  if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
  if (manager_ != nullptr) zwlr_data_control_manager_v1_destroy(manager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (conn_) wl_display_flush(conn_->display());
}

void DataControlClipboard::dispatch_loop() {
  // A paster that closes its end early must not end the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  wl_display* d = conn_->display();
  // Each pass that has prepared a read must end it, by reading or by cancelling; preparing
  // succeeds only once the events already queued have been dispatched.
  for (;;) {
    while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
    wl_display_flush(d);
    pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {stop_, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) {
      wl_display_cancel_read(d);
      continue;
    }
    if (n < 0 || fds[1].revents != 0) {
      wl_display_cancel_read(d);
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(d) < 0) break;
    } else {
      wl_display_cancel_read(d);
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) break;
    }
    if (wl_display_dispatch_pending(d) < 0) break;
  }
  // Reached when the connection broke: a write() in progress wakes now instead of waiting out its
  // second.
  std::lock_guard lock(mutex_);
  gone_ = true;
  changed_.notify_all();
}

void DataControlClipboard::on_data_offer(void* data, zwlr_data_control_device_v1*,
                                         zwlr_data_control_offer_v1* id) {
  auto* self = static_cast<DataControlClipboard*>(data);
  auto o = std::make_unique<offer>();
  o->proxy = id;
  static const zwlr_data_control_offer_v1_listener listener = {
      &DataControlClipboard::on_offer_mime};
  // The types arrive in later events, so the listener is added at once; the record's address stays
  // the same when its owning pointer moves.
  zwlr_data_control_offer_v1_add_listener(id, &listener, o.get());
  std::lock_guard lock(self->mutex_);
  self->offers_.push_back(std::move(o));
}

void DataControlClipboard::on_offer_mime(void* data, zwlr_data_control_offer_v1*,
                                         const char* mime) {
  // Only the dispatch thread touches an offer's types before it becomes the selection.
  static_cast<offer*>(data)->types.emplace_back(mime);
}

void DataControlClipboard::on_selection(void* data, zwlr_data_control_device_v1*,
                                        zwlr_data_control_offer_v1* id) {
  auto* self = static_cast<DataControlClipboard*>(data);
  std::lock_guard lock(self->mutex_);
  // A null id means an empty clipboard: it matches no offer, and selection_ ends up empty.
  std::unique_ptr<offer> chosen;
  // Offers announced before this one and not chosen are no use any more.
  for (auto& o : self->offers_) {
    if (o->proxy == id) chosen = std::move(o);
  }
  self->offers_.clear();
  self->selection_ = std::move(chosen);
  ++self->selections_seen_;
  self->changed_.notify_all();
}

void DataControlClipboard::on_primary_selection(void* data, zwlr_data_control_device_v1*,
                                                zwlr_data_control_offer_v1* id) {
  auto* self = static_cast<DataControlClipboard*>(data);
  std::lock_guard lock(self->mutex_);
  // Offers for the primary selection are announced like the others; taking them out leaves only
  // candidates for on_selection().
  std::erase_if(self->offers_, [id](const auto& o) { return o->proxy == id; });
}

void DataControlClipboard::on_finished(void* data, zwlr_data_control_device_v1*) {
  auto* self = static_cast<DataControlClipboard*>(data);
  std::lock_guard lock(self->mutex_);
  self->gone_ = true;
  self->changed_.notify_all();
}

void DataControlClipboard::on_send(void* data, zwlr_data_control_source_v1* source, const char*,
                                   int fd) {
  auto* self = static_cast<DataControlClipboard*>(data);
  // Closes the descriptor on each way out, which is how the paster learns that the text has ended.
  const OwnedFd out{fd};
  std::string text;
  {
    std::lock_guard lock(self->mutex_);
    if (source != self->source_) return;
    // Copied so that the lock is free while a slow paster is served.
    text = self->text_;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  write_all(fd, text);
}

void DataControlClipboard::on_cancelled(void* data, zwlr_data_control_source_v1* source) {
  auto* self = static_cast<DataControlClipboard*>(data);
  std::lock_guard lock(self->mutex_);
  // A source replaced by a newer write() no longer equals source_ and is just destroyed. For the
  // current one, clearing source_ keeps the destructor from destroying it again.
  if (source == self->source_) self->source_ = nullptr;
  zwlr_data_control_source_v1_destroy(source);
  self->changed_.notify_all();
}

bool DataControlClipboard::write(const std::string& text) {
  std::unique_lock lock(mutex_);
  if (gone_) return false;
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
  static const zwlr_data_control_source_v1_listener listener = {
      &DataControlClipboard::on_send, &DataControlClipboard::on_cancelled};
  zwlr_data_control_source_v1_add_listener(source, &listener, this);
  for (const char* type : TEXT_TYPES) zwlr_data_control_source_v1_offer(source, type);
  // The source before: the compositor cancels it once ours is the selection.
  text_ = text;
  source_ = source;
  // Taken under the lock, which on_selection() needs to count, so the answer cannot slip in
  // unseen. The wait below releases the lock.
  const std::uint64_t seen = selections_seen_;
  zwlr_data_control_device_v1_set_selection(device_, source);
  if (wl_display_flush(conn_->display()) < 0) return false;
  // The compositor answers with the new selection (ours) or cancels our source.
  changed_.wait_for(lock, std::chrono::milliseconds(SELECTION_WAIT_MS),
                    [&] { return gone_ || source_ != source || selections_seen_ != seen; });
  // With seen = 4, a selection event makes the count 5 and the answer true; a timeout leaves it at
  // 4 and a cancelled source changes source_, both false.
  return !gone_ && source_ == source && selections_seen_ != seen;
}

std::optional<std::string> DataControlClipboard::read() {
  OwnedFd in;
  {
    std::lock_guard lock(mutex_);
    if (gone_ || !selection_) return std::nullopt;
    const auto& types = selection_->types;
    const char* chosen = nullptr;
    // Our order decides, not the offer's: of STRING and UTF8_STRING, the latter is taken.
    for (const char* t : TEXT_TYPES) {
      if (std::find(types.begin(), types.end(), t) != types.end()) {
        chosen = t;
        break;
      }
    }
    if (chosen == nullptr) return std::nullopt;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    in.fd = ends[0];
    const OwnedFd out{ends[1]};
    // libwayland sends a duplicate of the descriptor, so closing ours does not take the sender's
    // away.
    zwlr_data_control_offer_v1_receive(selection_->proxy, chosen, out.fd);
    if (wl_display_flush(conn_->display()) < 0) return std::nullopt;
  }  // our end for writing is closed here: the reader sees the end when the sender closes
  // The lock is free from here on. When the selection is our own, on_send() needs it to supply the
  // text being read.
  std::string text;
  char buf[4096];
  // One limit for the whole transfer: after 700 ms, the next poll waits at most 300. Running out
  // discards what had come.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SELECTION_WAIT_MS);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    pollfd p{in.fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    const ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > MAX_TEXT) return std::nullopt;
  }
}

}  // namespace tavlin::wl
