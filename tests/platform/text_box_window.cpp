// The test text box: a GTK 3 window with one text view that the desktop tests type and
// paste into. Arguments: title, text file, events file, id file, and optionally a sent
// file, which makes it send on Enter like X's composer. The text is mirrored
// to the text file after every change, button presses and releases are appended to the
// events file ("press 8", and "focus in" when the view gets the keyboard), and the X window
// id is written once the window is mapped ("wayland" for a native Wayland window, when
// TAVLIN_TEST_BOX_BACKEND is "wayland").
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct Files {
  std::string text, events, id, sent;  // sent: empty unless the box sends on Enter
};

void write_whole(const std::string& path, const std::string& content) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::rename(tmp.c_str(), path.c_str());
}

void on_changed(GtkTextBuffer* buffer, gpointer data) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  write_whole(static_cast<Files*>(data)->text, text);
  g_free(text);
}

gboolean on_button(GtkWidget*, GdkEventButton* ev, gpointer data) {
  std::ofstream out(static_cast<Files*>(data)->events, std::ios::app);
  out << (ev->type == GDK_BUTTON_RELEASE ? "release " : "press ") << ev->button << "\n";
  return FALSE;
}

// Composer mode, as X's reply box: Enter sends the box's text (appended to the sent file as
// "<byte count>\n<text>\n") and empties it; Shift+Enter is a new line.
gboolean on_key(GtkWidget* view, GdkEventKey* ev, gpointer data) {
  const auto* files = static_cast<Files*>(data);
  if (files->sent.empty()) return FALSE;
  if (ev->keyval != GDK_KEY_Return && ev->keyval != GDK_KEY_KP_Enter) return FALSE;
  if ((ev->state & GDK_SHIFT_MASK) != 0) return FALSE;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  const std::string message(text);
  g_free(text);
  if (!message.empty()) {
    std::ofstream out(files->sent, std::ios::app | std::ios::binary);
    out << message.size() << "\n" << message << "\n";
    gtk_text_buffer_set_text(buffer, "", 0);
  }
  return TRUE;
}

// The view has the keyboard ("focus in"): keys sent from now on reach it.
gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer data) {
  std::ofstream out(static_cast<Files*>(data)->events, std::ios::app);
  out << "focus in\n";
  return FALSE;
}

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer data) {
  GdkWindow* w = gtk_widget_get_window(window);
  write_whole(static_cast<Files*>(data)->id,
              GDK_IS_X11_WINDOW(w) ? std::to_string(gdk_x11_window_get_xid(w)) : "wayland");
  return FALSE;
}

gboolean on_term(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* backend = std::getenv("TAVLIN_TEST_BOX_BACKEND");
  gdk_set_allowed_backends(backend != nullptr ? backend : "x11");
  gtk_init(&argc, &argv);
  if (argc != 5 && argc != 6) return 2;
  Files files{argv[2], argv[3], argv[4], argc == 6 ? argv[5] : ""};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(on_changed),
                   &files);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), &files);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), &files);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), &files);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), &files);
  g_signal_connect(view, "focus-in-event", G_CALLBACK(on_focus), &files);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_term, nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
