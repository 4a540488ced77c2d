#include "shell/shell_state.h"

namespace mqdz::shell {

void toggleMaximise(Shell& shell) {
  if (shell.window == nullptr) return;
  if (gtk_window_is_maximized(shell.window)) {
    gtk_window_unmaximize(shell.window);
  } else {
    gtk_window_maximize(shell.window);
  }
}

platform::NativeWindow* mainWindow(Shell& shell) {
  return reinterpret_cast<platform::NativeWindow*>(shell.window);
}

// Calls queued before the window closed may still arrive; they find no window.
bool isMaximised(Shell& shell) {
  return shell.window != nullptr && gtk_window_is_maximized(shell.window);
}

void minimise(Shell& shell) {
  if (shell.window != nullptr) gtk_window_iconify(shell.window);
}

void quit(Shell& shell) {
  if (shell.window != nullptr) gtk_window_close(shell.window);
}

void startMove(Shell& shell) {
  // A maximised window stays where it is, as on the desktop's own title bars.
  if (shell.window == nullptr || gtk_window_is_maximized(shell.window)) return;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(shell.window)));
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The page asks only while the left button is held; no event of ours carries a time.
  gtk_window_begin_move_drag(shell.window, 1, x, y, GDK_CURRENT_TIME);
}

void setTitle(Shell& shell, const std::string& title) {
  if (shell.window != nullptr) gtk_window_set_title(shell.window, title.c_str());
}

}  // namespace mqdz::shell
