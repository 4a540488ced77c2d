/*
 * Runs a modal GTK folder chooser and turns its result into a path, an empty string or a failure.
 * The path is read while the dialog still exists, and checked only after the dialog is gone.
 */
#include "platform/folder_dialog.h"

#include <gtk/gtk.h>

#include "base/translate.h"

namespace mqdz::platform {

Expected<std::string> pickFolderDialog(NativeWindow* parent) {
  if (gdk_display_get_default() == nullptr)
    return fail(_("打开文件夹对话框失败: cannot open display"));
  GtkWindow* window = reinterpret_cast<GtkWindow*>(parent);
  // A hidden parent is treated like none, leaving the dialog without an owner.
  GtkWindow* owner =
      window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) ? window : nullptr;
  // The buttons speak the desktop's language, like those of the open dialog.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      _(kFolderDialogTitle), owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Select"),
      GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) return fail(_("打开文件夹对话框失败: cannot create the dialog"));
  // Our own reference keeps the object valid even when closing the parent destroys the dialog.
  [[maybe_unused]] g_autoptr(GtkWidget) held = GTK_WIDGET(g_object_ref(dialog));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Only local folders can be given back as a file name.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);

  std::string path;
  // Any response but ACCEPT, closing included, leaves `path` empty.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    g_autofree char* chosen = gtk_file_chooser_get_filename(chooser);
    if (chosen != nullptr) path = chosen;
  }
  gtk_widget_destroy(dialog);
  // File names on Linux are plain bytes and need not be UTF-8. The empty path of a cancelled
  // dialog passes this check and is answered as "".
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    return fail(_(kFolderPathNotText));
  }
  return path;
}

}  // namespace mqdz::platform
