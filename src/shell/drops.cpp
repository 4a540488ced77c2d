#include <nlohmann/json.hpp>

#include "files/path_addresses.h"
#include "shell/shell_state.h"

namespace mqdz::shell {

namespace {

GdkAtom uriListAtom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool offersUris(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uriListAtom()) return true;
  }
  return false;
}

// Connected before WebKit's own handlers: a drop of files is taken here, so WebKit never
// opens the file as a page. Other drops (text dragged inside the page) stay WebKit's.
gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                    gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (!offersUris(context)) return FALSE;
  if (shell->drop.context != nullptr) g_object_unref(shell->drop.context);
  shell->drop = {GDK_DRAG_CONTEXT(g_object_ref(context)), x, y};
  gtk_drag_get_data(widget, context, uriListAtom(), time);
  return TRUE;
}

void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                        GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // WebKit asks for data on its own while the pointer hovers; those answers are its own.
  if (context != shell->drop.context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  PendingDrop drop = shell->drop;
  shell->drop = {};
  [[maybe_unused]] g_autoptr(GdkDragContext) held = drop.context;  // the reference onDragDrop took

  std::vector<std::string> uris;
  if (g_auto(GStrv) list = gtk_selection_data_get_uris(selection); list != nullptr) {
    for (gchar** u = list; *u != nullptr; ++u) uris.emplace_back(*u);
  }
  std::vector<std::string> paths = files::localPathsFromUris(uris);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (paths.empty()) return;

  // Only paths reported here (and a few other host-given ones) may be loaded by the page.
  if (shell->hooks.dropped) shell->hooks.dropped(paths);
  for (std::string& path : paths) path = files::pathToWire(path);
  nlohmann::json payload = {{"x", drop.x}, {"y", drop.y}, {"paths", paths}};
  if (auto owner = shell->self.lock()) {
    emit(owner, "app:filedrop",
         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace

void installDrops(Shell& shell) {
  g_signal_connect(shell.view, "drag-drop", G_CALLBACK(onDragDrop), &shell);
  g_signal_connect(shell.view, "drag-data-received", G_CALLBACK(onDragDataReceived), &shell);
}

}  // namespace mqdz::shell
