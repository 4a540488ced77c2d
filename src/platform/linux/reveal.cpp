/*
 * Shows a file in the desktop's file manager through a chain of main-loop callbacks.
 * revealInFileManager queues startReveal, which asks for the session bus; onSessionBus then sends
 * the D-Bus call, and onShowItemsReply handles its answer. Without a bus, or when the call fails,
 * the containing folder is opened instead. State passes between the steps as heap objects.
 */
#include "platform/reveal.h"

#include <memory>

#include "platform/linux/reveal_bus.h"

namespace mqdz::platform {
namespace {

struct Uris {
  std::string item;
  std::string folder;
};

// Answers "" when the path cannot be made a URI; the callers test for that. GLib accepts absolute
// paths only.
std::string fileUri(const char* path) {
  g_autofree gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  return uri != nullptr ? uri : "";
}

// Makes the path absolute first: "b.png" with working directory /data/x yields the URIs of
// /data/x/b.png and of /data/x.
Uris urisOf(const std::string& path) {
  g_autofree gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  g_autofree gchar* folder = g_path_get_dirname(absolute);
  return Uris{fileUri(absolute), fileUri(folder)};
}

// What the fallback needs once the reply arrives, after showItemOnBus has returned.
struct PendingShow {
  std::string folderUri;
  OpenFolderFn openFolder;
};

void onShowItemsReply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership back, so each return below frees it.
  std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) return;
  if (pending->openFolder && !pending->folderUri.empty()) pending->openFolder(pending->folderUri);
}

void onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> path(static_cast<std::string*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    const Uris uris = urisOf(*path);
    if (!uris.folder.empty()) openFolderWithDefaultApp(uris.folder);
    return;
  }
  showItemOnBus(bus, *path, openFolderWithDefaultApp);
}

gboolean startReveal(gpointer data) {
  auto* path = static_cast<std::string*>(data);
  // A fresh copy is needed: the source's own string is freed by deletePath once this callback
  // returns G_SOURCE_REMOVE, before the bus arrives.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, onSessionBus, new std::string(*path));
  return G_SOURCE_REMOVE;
}

void deletePath(gpointer data) {
  delete static_cast<std::string*>(data);
}

}  // namespace

void showItemOnBus(GDBusConnection* bus, const std::string& path, OpenFolderFn openFolder) {
  const Uris uris = urisOf(path);
  if (uris.item.empty()) return;
  const gchar* items[] = {uris.item.c_str(), nullptr};
  // The call holds its own reference to the bus until the reply has been handled.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, onShowItemsReply,
                         new PendingShow{uris.folder, std::move(openFolder)});
}

void openFolderWithDefaultApp(const std::string& folderUri) {
  g_autoptr(GError) error = nullptr;
  g_app_info_launch_default_for_uri(folderUri.c_str(), nullptr, &error);
}

void revealInFileManager(const std::string& path) {
  // Always through the loop, never on the calling thread, even when no loop runs right now.
  g_autoptr(GSource) source = g_idle_source_new();
  // Idle sources start at a lower priority, behind redrawing; this puts the request level with
  // ordinary events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, startReveal, new std::string(path), deletePath);
  // The null context is the global default one. It takes its own reference to the source, so ours
  // can be dropped at the end of this function.
  g_source_attach(source, nullptr);
}

}  // namespace mqdz::platform
