/*
 * Reads the clipboard in two asynchronous steps, the target list first and then the URIs or the
 * image. The caller's callback travels through GTK's user data as a heap-allocated Done, and each
 * path ends in finish.
 */
#include "platform/clipboard_offer.h"

#include <gtk/gtk.h>

namespace mqdz::platform {
namespace {

using Done = std::function<void(ClipboardOffer)>;

// Ends a request: `done` is freed here, so a path may call this once and must not touch `data`
// afterwards.
void finish(Done* done, ClipboardOffer offer) {
  (*done)(std::move(offer));
  delete done;
}

void onUris(GtkClipboard*, gchar** uris, gpointer data) {
  ClipboardOffer offer;
  // GTK owns `uris` for the length of this callback.
  for (gchar** u = uris; u && *u; ++u) offer.uris.emplace_back(*u);
  finish(static_cast<Done*>(data), std::move(offer));
}

void onImage(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  ClipboardOffer offer;
  g_autofree gchar* buffer = nullptr;
  gsize size = 0;
  // A null pixbuf or a failed PNG encoding leaves `png` unset, and the offer is still answered.
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    offer.png = Bytes(reinterpret_cast<std::uint8_t*>(buffer),
                      reinterpret_cast<std::uint8_t*>(buffer) + size);
  }
  finish(static_cast<Done*>(data), std::move(offer));
}

void onTargets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
  // URIs are tried first, so a copied file that also offers a picture arrives as a file.
  if (atoms && count > 0 && gtk_targets_include_uri(atoms, count)) {
    gtk_clipboard_request_uris(clipboard, onUris, data);
  } else if (atoms && count > 0 && gtk_targets_include_image(atoms, count, FALSE)) {
    gtk_clipboard_request_image(clipboard, onImage, data);
  } else {
    finish(static_cast<Done*>(data), {});
  }
}

}  // namespace

void readClipboardOffer(std::function<void(ClipboardOffer)> done) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(clipboard, onTargets, new Done(std::move(done)));
}

}  // namespace mqdz::platform
