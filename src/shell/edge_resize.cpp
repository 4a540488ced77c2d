/*
 * Makes the border of the web view act as the resize frame of the window. A pointer position is
 * turned into an edge, which then either starts a resize drag or selects the cursor. The handlers
 * for press and motion return TRUE on the border, which stops the event there, and FALSE
 * elsewhere, so that the page gets it. shell.edgeCursorSet remembers between events whether the
 * cursor shown was set here.
 */
#include "shell/edges.h"
#include "shell/shell_state.h"

namespace mqdz::shell {

// With a band of 6 in an 800 by 600 window, (3, 10) is the north-west corner, since 10 is below
// 12; (3, 12) is the west edge; and (10, 10) is no edge, because it lies outside the band on both
// axes.
std::optional<GdkWindowEdge> edgeAt(double x, double y, int width, int height, int band) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  bool left = x < band;
  bool right = x >= width - band;
  bool top = y < band;
  bool bottom = y >= height - band;
  // The longer corner reach counts along the border only, never inwards, so a point must first lie
  // in the band of some side.
  if (!left && !right && !top && !bottom) return std::nullopt;
  double corner = 2.0 * band;
  bool nearLeft = x < corner;
  bool nearRight = x >= width - corner;
  bool nearTop = y < corner;
  bool nearBottom = y >= height - corner;
  // Corners are tested before sides, because a corner point also lies in a side's band and would
  // otherwise be taken for that side.
  if ((top || left) && nearTop && nearLeft) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top || right) && nearTop && nearRight) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom || left) && nearBottom && nearLeft) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom || right) && nearBottom && nearRight) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  return GDK_WINDOW_EDGE_EAST;
}

namespace {

constexpr int kBand = 6;

const char* cursorName(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

std::optional<GdkWindowEdge> edgeUnder(Shell& shell, double x, double y) {
  // The border of a maximized window is not for resizing, so the page gets the whole area.
  if (gtk_window_is_maximized(shell.window)) return std::nullopt;
  GtkAllocation size;
  gtk_widget_get_allocation(GTK_WIDGET(shell.view), &size);
  return edgeAt(x, y, size.width, size.height, kBand);
}

// The flag makes the cursor be cleared once after leaving the border. Clearing it on each move
// would keep overriding the cursor the page has set.
void setEdgeCursor(Shell& shell, std::optional<GdkWindowEdge> edge) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(shell.view));
  // A view that is not realized has no GdkWindow yet.
  if (target == nullptr) return;
  if (edge) {
    g_autoptr(GdkCursor) cursor =
        gdk_cursor_new_from_name(gdk_window_get_display(target), cursorName(*edge));
    gdk_window_set_cursor(target, cursor);
    shell.edgeCursorSet = true;
  } else if (shell.edgeCursorSet) {
    // Hand the cursor back; the page sets its own on the next move.
    gdk_window_set_cursor(target, nullptr);
    shell.edgeCursorSet = false;
  }
}

// These run before WebKit's own handlers, so a press or move on the border never reaches
// the page.
gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // GDK reports double and triple clicks as types of their own; those and the other buttons go on
  // to the page.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  auto edge = edgeUnder(*shell, event->x, event->y);
  if (!edge) return FALSE;
  // The window manager takes over the drag, hence the root coordinates.
  gtk_window_begin_resize_drag(shell->window, *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // A drag that began inside the page stays the page's all the way to the border.
  bool buttonHeld = (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
  auto edge = buttonHeld ? std::nullopt : edgeUnder(*shell, event->x, event->y);
  setEdgeCursor(*shell, edge);
  return edge ? TRUE : FALSE;
}

// The pointer can leave straight from the border with no further motion event, so the resize
// cursor is cleared here too.
gboolean onLeave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  setEdgeCursor(*static_cast<Shell*>(data), std::nullopt);
  return FALSE;
}

}  // namespace

void installEdgeResize(Shell& shell) {
  g_signal_connect(shell.view, "button-press-event", G_CALLBACK(onButtonPress), &shell);
  g_signal_connect(shell.view, "motion-notify-event", G_CALLBACK(onMotion), &shell);
  g_signal_connect(shell.view, "leave-notify-event", G_CALLBACK(onLeave), &shell);
}

}  // namespace mqdz::shell
