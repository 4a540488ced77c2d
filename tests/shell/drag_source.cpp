// A window that drags the files named on its command line (paths or file:// addresses) as
// text/uri-list, the way a file manager does. The end-to-end tests drive it with xdotool and follow
// its progress on stdout: "ready" once shown, "begin" when a drag starts, "accepted" when the
// target under the pointer accepts, and "finished" or "failed" when the drag is over.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

void onActionChanged(GdkDragContext*, GdkDragAction action, gpointer) {
  if (action != 0) say("accepted");
}

void onDragBegin(GtkWidget*, GdkDragContext* context, gpointer) {
  g_signal_connect(context, "action-changed", G_CALLBACK(onActionChanged), nullptr);
  say("begin");
}

void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                   gpointer data) {
  auto* uris = static_cast<std::vector<std::string>*>(data);
  std::vector<gchar*> list;
  for (auto& uri : *uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(selection, list.data());
}

void onDragEnd(GtkWidget*, GdkDragContext*, gpointer) {
  say("finished");
}

gboolean onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  say("failed");
  return FALSE;
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
  say("ready");
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::vector<std::string> uris;
  for (int i = 1; i < argc; ++i) {
    // An address is dragged as it is: a test may name a file whose path is not UTF-8.
    if (g_str_has_prefix(argv[i], "file://")) {
      uris.emplace_back(argv[i]);
      continue;
    }
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (uri == nullptr) {
      std::fprintf(stderr, "not an absolute path: %s\n", argv[i]);
      return 2;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "mqdz drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-begin", G_CALLBACK(onDragBegin), nullptr);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(onDragDataGet), &uris);
  g_signal_connect(area, "drag-end", G_CALLBACK(onDragEnd), nullptr);
  g_signal_connect(area, "drag-failed", G_CALLBACK(onDragFailed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
