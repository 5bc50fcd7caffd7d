/*
 * Runs the toolkit's main loop, carries out tasks queued by other threads on it and shows its file
 * choosers. dispatch_impl adds a task under the mutex and schedules one idle callback for however
 * many are waiting; drain then takes the whole queue and runs it in order. An open chooser has an
 * entry in dialogs_ until finish_dialog removes it and answers with a path or nothing. quit
 * cancels the open choosers and ends the loop, after which run_impl stops the queue for good.
 */
#include "platform/linux/gtk_loop_host.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/logging.h"

namespace tavlin {
namespace {

logging::Logger log() {
  return logging::get("window");
}

void connect(gpointer instance, const char* signal, GCallback fn, gpointer data) {
  g_signal_connect_data(instance, signal, fn, data, nullptr, static_cast<GConnectFlags>(0));
}

}  // namespace

struct GtkLoopHost::Dialog {
  GtkLoopHost* host;
  GtkFileChooserNative* chooser;  // owned (one reference)
  Answer answer;
};

// The toolkit calls back with a bare pointer, which these functions turn back into the host or the
// dialog it was registered with.
struct GtkLoopHost::Signals {
  static gboolean drain(gpointer self) {
    static_cast<GtkLoopHost*>(self)->drain();
    // Removes the source after this one call; dispatch_impl adds a new one for later tasks.
    return G_SOURCE_REMOVE;
  }

  static void dialog_response(GtkNativeDialog*, gint response, gpointer data) {
    auto* dialog = static_cast<Dialog*>(data);
    // Stays empty on any response but accept, and when the chosen file has no local path.
    std::optional<Path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* name =
          gtk_file_chooser_get_filename(reinterpret_cast<GtkFileChooser*>(dialog->chooser));
      if (name != nullptr) {
        path = Path(name);
        g_free(name);
      }
    }
    dialog->host->finish_dialog(dialog, std::move(path));
  }
};

bool GtkLoopHost::open_toolkit() {
  // The input and clipboard threads share Xlib with the toolkit: Xlib's locking has to be
  // on before the toolkit's first call, whichever of them comes first.
  XInitThreads();
  // The names the desktop matches the window with: WM_CLASS "tavlin", "Tavlin" (the toolkit
  // capitalises the program name), the desktop entry's StartupWMClass.
  if (g_get_prgname() == nullptr) g_set_prgname("tavlin");
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    log()->warn("No hay pantalla para abrir la ventana");
    return false;
  }
  return true;
}

std::unique_ptr<GtkLoopHost> GtkLoopHost::create() {
  if (!open_toolkit()) return nullptr;
  return std::unique_ptr<GtkLoopHost>(new GtkLoopHost());
}

GtkLoopHost::GtkLoopHost() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkLoopHost::~GtkLoopHost() {
  stop_queue();
  while (!dialogs_.empty()) finish_dialog(dialogs_.back().get(), std::nullopt);
  g_main_loop_unref(loop_);
}

void GtkLoopHost::stop_queue() {
  // Destroying a task destroys what it captured, which may run code that dispatches again and
  // needs this same mutex.
  std::deque<std::function<void()>> dropped;  // destroyed after the lock is released
  std::lock_guard lock(queue_mutex_);
  stopped_ = true;
  // The pending callback holds a plain pointer to this host and must not fire once the host is
  // gone.
  if (idle_source_ != 0) g_source_remove(idle_source_);
  idle_source_ = 0;
  dropped.swap(queue_);
}

void GtkLoopHost::run_impl() {
  // A quit that came before the loop started would be lost, since g_main_loop_run would begin
  // afresh and not return.
  if (!quit_) g_main_loop_run(loop_);
  // The window's end reaches the X server now, not whenever the toolkit next talks to it.
  gdk_display_sync(gdk_display_get_default());
  stop_queue();
}

void GtkLoopHost::dispatch_impl(std::function<void()> fn) {
  std::function<void()> dropped;  // destroyed after the lock is released
  std::lock_guard lock(queue_mutex_);
  if (stopped_) {
    dropped = std::move(fn);
    return;
  }
  queue_.push_back(std::move(fn));
  if (idle_source_ == 0) {
    // g_idle_add is the toolkit's one thread-safe door into its loop.
    idle_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &Signals::drain, this, nullptr);
  }
}

void GtkLoopHost::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(queue_);
    // Cleared before the tasks run: one that dispatches another finds 0 and schedules a new
    // callback, so the new task waits for a later turn of the loop.
    idle_source_ = 0;
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      logging::log_error(log(), spdlog::level::err, "Falló una tarea de la ventana", e);
    } catch (...) {
      log()->error("Falló una tarea de la ventana");
    }
    // Frees the task's captures before the next task starts, not with the whole batch.
    fn = nullptr;
  }
}

void GtkLoopHost::close_impl() {
  // A repeated close ends here, so notify_closing is not called again.
  if (quit_) return;
  notify_closing();
  quit();
}

void GtkLoopHost::quit() {
  // Set before the dialogs are answered: an answer that asks for another dialog is then turned
  // away by show_dialog, and the list can only shrink.
  quit_ = true;
  while (!dialogs_.empty()) finish_dialog(dialogs_.back().get(), std::nullopt);
  g_main_loop_quit(loop_);
}

void GtkLoopHost::save_dialog_impl(const std::string& title, const std::string& default_name,
                                   const FileFilter& filter, Answer answer) {
  show_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, title, default_name, filter, std::move(answer));
}

void GtkLoopHost::open_dialog_impl(const std::string& title, const FileFilter& filter,
                                   Answer answer) {
  show_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filter, std::move(answer));
}

void GtkLoopHost::show_dialog(int action, const std::string& title, const std::string& default_name,
                              const FileFilter& filter, Answer answer) {
  if (quit_) return;  // the answer drops: cancel
  const auto chooser_action = static_cast<GtkFileChooserAction>(action);
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), dialog_parent(), chooser_action, nullptr, nullptr);
  auto* native = reinterpret_cast<GtkNativeDialog*>(chooser);
  auto* file_chooser = reinterpret_cast<GtkFileChooser*>(chooser);
  gtk_native_dialog_set_modal(native, TRUE);
  if (chooser_action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    if (!default_name.empty())
      gtk_file_chooser_set_current_name(file_chooser, default_name.c_str());
  }
  GtkFileFilter* file_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(file_filter, filter.label.c_str());
  // A filter without patterns shows every file.
  if (filter.patterns.empty()) gtk_file_filter_add_pattern(file_filter, "*");
  for (const auto& pattern : filter.patterns) {
    gtk_file_filter_add_pattern(file_filter, pattern.c_str());
  }
  gtk_file_chooser_add_filter(file_chooser, file_filter);  // takes the floating reference

  // Each entry is allocated on its own, so the address given to the signal stays valid while
  // dialogs_ changes.
  dialogs_.push_back(std::make_unique<Dialog>(Dialog{this, chooser, std::move(answer)}));
  connect(chooser, "response", reinterpret_cast<GCallback>(&Signals::dialog_response),
          dialogs_.back().get());
  gtk_native_dialog_show(native);
}

void GtkLoopHost::finish_dialog(Dialog* dialog, std::optional<Path> path) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                         [dialog](const auto& d) { return d.get() == dialog; });
  // An entry no longer listed has already been answered, so a dialog is answered at most once.
  if (it == dialogs_.end()) return;
  // Out of the list before its answer runs, so an answer that opens a dialog or quits does not
  // meet this one again.
  std::unique_ptr<Dialog> done = std::move(*it);
  dialogs_.erase(it);
  // The handler's data is about to be freed; no later response may reach it.
  g_signal_handlers_disconnect_by_data(done->chooser, done.get());
  gtk_native_dialog_hide(reinterpret_cast<GtkNativeDialog*>(done->chooser));
  g_object_unref(done->chooser);
  done->answer(std::move(path));
}

}  // namespace tavlin
