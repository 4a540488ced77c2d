/*
 * Runs a modal GTK chooser for image files and answers the paths picked, with an empty list when
 * the user cancels. The filter is handed to the chooser before the dialog runs, and the choice is
 * copied out before the dialog is destroyed.
 */
#include "platform/open_dialog.h"

#include <gtk/gtk.h>

#include "base/translate.h"

namespace mqdz::platform {
namespace {

// GTK's patterns are case-sensitive; the system dialog elsewhere is not.
GtkFileFilter* imageFilter() {
  // Returned with its floating reference, which the chooser takes over when the filter is added,
  // so nobody here unrefs it.
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, _(kImageFilterName));
  // Each bracket matches one letter in either case, so "*.[pP][nN][gG]" accepts "a.png", "a.PNG"
  // and "a.Png".
  for (const char* pattern : {"*.[pP][nN][gG]", "*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]",
                              "*.[gG][iI][fF]", "*.[sS][vV][gG]"}) {
    gtk_file_filter_add_pattern(filter, pattern);
  }
  return filter;
}

// The list and its strings belong to the caller of GTK, so the names are copied first and then
// both are freed together. An empty selection is a null list and gives an empty vector.
std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

}  // namespace

Expected<std::vector<std::string>> openImageFilesDialog(NativeWindow* parent) {
  if (gdk_display_get_default() == nullptr)
    return fail(_("打开文件对话框失败: cannot open display"));
  GtkWindow* window = reinterpret_cast<GtkWindow*>(parent);
  // Only a visible window can own the dialog; otherwise it opens without an owner.
  GtkWindow* owner =
      window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) ? window : nullptr;
  // The buttons speak the desktop's language, as the system dialog would.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      _(kOpenDialogTitle), owner, GTK_FILE_CHOOSER_ACTION_OPEN, g_dgettext("gtk30", "_Cancel"),
      GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Open"), GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) return fail(_("打开文件对话框失败: cannot create the dialog"));
  // Our own reference keeps the object valid even when closing the parent destroys the dialog.
  [[maybe_unused]] g_autoptr(GtkWidget) held = GTK_WIDGET(g_object_ref(dialog));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_add_filter(chooser, imageFilter());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);

  std::vector<std::string> paths;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) paths = chosenPaths(chooser);
  // gtk_dialog_run leaves the dialog alive, so it has to be destroyed explicitly after either
  // answer.
  gtk_widget_destroy(dialog);
  return paths;
}

}  // namespace mqdz::platform
