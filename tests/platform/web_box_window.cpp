// A stand-in for a browser's reply box: a WebKitGTK window whose page holds one focused
// text area. Arguments: title, text file, events file, id file, as the GTK text box's; the
// text area's value is mirrored to the text file after every change (handed over by the
// page's script), and the id file says "wayland" or "x11" once the page has loaded.
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Files {
  std::string text, events, id;
  GtkWidget* window = nullptr;
};

void write_whole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(tmp.c_str(), path.c_str());
}

const char* const PAGE =
    "<!doctype html><meta charset=utf-8><body style='margin:0'>"
    "<textarea id=box style='width:96vw;height:90vh'></textarea><script>"
    "const box = document.getElementById('box');"
    "const send = () => window.webkit.messageHandlers.box.postMessage(box.value);"
    "box.addEventListener('input', send); box.focus(); send();"
    "</script></body>";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  write_whole(static_cast<Files*>(data)->text, text != nullptr ? text : "");
  g_free(text);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* files = static_cast<Files*>(data);
  GdkWindow* w = gtk_widget_get_window(files->window);
  write_whole(files->id, w != nullptr && GDK_IS_WAYLAND_WINDOW(w) ? "wayland" : "x11");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 5) return 2;
  Files files{argv[2], argv[3], argv[4]};
  write_whole(files.events, "");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "box");
  g_signal_connect(content, "script-message-received::box", G_CALLBACK(on_message), &files);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  files.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(files.window), argv[1]);
  gtk_window_set_default_size(GTK_WINDOW(files.window), 640, 400);
  gtk_container_add(GTK_CONTAINER(files.window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &files);
  g_signal_connect(files.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PAGE, "http://127.0.0.1/");
  gtk_widget_show_all(files.window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
