/*
 * Builds the undecorated top-level window from the options and returns it without showing it, so
 * the caller can fill it first.
 */
#include <cstdio>

#include "shell/shell_state.h"

namespace mqdz::shell {

GtkWindow* createWindow(const WindowOptions& options) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width, options.height);
  // Only the fields named by GDK_HINT_MIN_SIZE are read, so the zeros elsewhere set no limits.
  GdkGeometry minimum{};
  minimum.min_width = options.minWidth;
  minimum.min_height = options.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The page draws its own top bar; the edges stay resizable through edge_resize.cpp.
  gtk_window_set_decorated(window, FALSE);

  char css[64];
  // The mask keeps the colour at six hex digits, so 0xF4F6FA becomes #F4F6FA and the rule fits the
  // buffer.
  std::snprintf(css, sizeof css, "window { background-color: #%06X; }",
                options.backgroundRgb & 0xFFFFFFu);
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return window;
}

}  // namespace mqdz::shell
