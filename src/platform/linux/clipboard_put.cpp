/*
 * Copies an RGBA image into a GdkPixbuf and offers it on the clipboard under GTK's image targets.
 * The pixbuf is the offer's user data: serveImage encodes it when a program asks for it, and
 * releaseImage drops it when the offer is replaced or cleared.
 */
#include "platform/clipboard_put.h"

#include <errno.h>
#include <gtk/gtk.h>

#include <climits>
#include <cstring>

#include "base/os_error.h"
#include "base/translate.h"

namespace mqdz::platform {
namespace {

// Runs once per request, converting to the format that the selection's target names.
void serveImage(GtkClipboard*, GtkSelectionData* selection, guint, gpointer pixbuf) {
  gtk_selection_data_set_pixbuf(selection, GDK_PIXBUF(pixbuf));
}

void releaseImage(GtkClipboard*, gpointer pixbuf) {
  g_object_unref(pixbuf);
}

GdkPixbuf* pixbufOf(ByteView rgba, std::uint32_t width, std::uint32_t height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                     static_cast<int>(height));
  if (pixbuf == nullptr) return nullptr;
  // Source rows are packed while pixbuf rows may be padded, so the copy goes row by row. At width
  // 3 a source row is 12 bytes and row 2 starts at byte 24, but in the pixbuf it starts at 2 *
  // stride.
  const std::size_t rowBytes = std::size_t{width} * 4;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(pixels + y * stride, rgba.data() + y * rowBytes, rowBytes);
  }
  return pixbuf;
}

}  // namespace

Status putImageOnClipboard(ByteView rgba, std::uint32_t width, std::uint32_t height) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail(_("打开剪贴板失败"));
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return fail(_("打开剪贴板失败"));
  const Failure noMemory = fail(_("分配剪贴板内存失败: ") + osErrorText(ENOMEM));
  // GdkPixbuf addresses rows with an int.
  if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return noMemory;
  // The copy in pixbufOf relies on this exact size: a 2 by 3 image must bring 24 bytes.
  if (rgba.size() != std::size_t{width} * height * 4) return fail(_("写入剪贴板失败"));
  g_autoptr(GdkPixbuf) pixbuf = pixbufOf(rgba, width, height);
  if (pixbuf == nullptr) return noMemory;

  // What gtk_clipboard_set_image does, but with the answer whether the clipboard took it.
  g_autoptr(GtkTargetList) list = gtk_target_list_new(nullptr, 0);
  // TRUE keeps to the formats GdkPixbuf can write, since serveImage has to encode whichever is
  // asked for.
  gtk_target_list_add_image_targets(list, 0, TRUE);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  // If the clipboard refuses, GTK ignores both callbacks, so the pixbuf is still ours and
  // g_autoptr frees it on the early return.
  const gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                     serveImage, releaseImage, pixbuf);
  gtk_target_table_free(targets, count);
  if (!taken) return fail(_("写入剪贴板失败"));
  (void)g_steal_pointer(&pixbuf);  // the clipboard's now: releaseImage frees it
  // Lets GTK hand the image to a clipboard manager when the program ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return okStatus();
}

}  // namespace mqdz::platform
