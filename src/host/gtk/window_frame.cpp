#include "host/gtk/window_frame.h"

#include <gtk/gtk.h>

#include <cmath>

namespace quenlow::host::gtk {

namespace {

// The cursor a resize from `edge` shows.
const char* cursor_name(int edge) {
  switch (static_cast<GdkWindowEdge>(edge)) {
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

// Maximised, full-screen or tiled windows have no edges to drag.
bool has_free_edges(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!native) return false;
  const GdkWindowState state = gdk_window_get_state(native);
  return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                   GDK_WINDOW_STATE_TILED)) == 0 &&
         gtk_window_get_resizable(window);
}

int drag_threshold(GtkWidget* widget) {
  int threshold = 8;
  g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
  return threshold;
}

}  // namespace

// Pointer handlers on the view; each runs before the view's own and returns TRUE to keep an
// edge press or an edge motion from the page.
struct WindowFrame::Signals {
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* frame = static_cast<WindowFrame*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (event->type != GDK_BUTTON_PRESS) {
      // GDK follows a press that makes a double or triple click with an event of its own. That
      // press toggles maximise or selects and never moves the window, though the move request of
      // the press before it may arrive only now, on a busy machine.
      frame->press_joined_ = true;
      frame->move_requested_ = false;
      return FALSE;
    }
    const int edge = frame->edge_at(event->x, event->y);
    if (edge >= 0) {
      gtk_window_begin_resize_drag(
          frame->window_, static_cast<GdkWindowEdge>(edge), static_cast<gint>(event->button),
          static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
    frame->button_down_ = true;
    frame->press_joined_ = false;
    frame->move_requested_ = false;
    frame->press_x_root_ = event->x_root;
    frame->press_y_root_ = event->y_root;
    return FALSE;
  }

  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* frame = static_cast<WindowFrame*>(self);
    if (event->button == GDK_BUTTON_PRIMARY) {
      frame->button_down_ = false;
      frame->move_requested_ = false;
    }
    return FALSE;
  }

  static gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
    auto* frame = static_cast<WindowFrame*>(self);
    if (frame->move_requested_ && (event->state & GDK_BUTTON1_MASK)) {
      const double moved =
          std::hypot(event->x_root - frame->press_x_root_, event->y_root - frame->press_y_root_);
      if (moved < drag_threshold(view)) return TRUE;
      // The window manager has the pointer from here on; the release does not come back.
      frame->move_requested_ = false;
      frame->button_down_ = false;
      gtk_window_begin_move_drag(frame->window_, GDK_BUTTON_PRIMARY,
                                 static_cast<gint>(frame->press_x_root_),
                                 static_cast<gint>(frame->press_y_root_), event->time);
      return TRUE;
    }
    const int edge = (event->state & GDK_BUTTON1_MASK) ? -1 : frame->edge_at(event->x, event->y);
    frame->show_edge_cursor(edge);
    return edge >= 0;
  }

  static gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer self) {
    static_cast<WindowFrame*>(self)->show_edge_cursor(-1);
    return FALSE;
  }
};

WindowFrame::WindowFrame(GtkWindow* window, GtkWidget* view, bool resizable_edges)
    : window_(window), view_(view), resizable_edges_(resizable_edges) {
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(Signals::on_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(Signals::on_release), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(Signals::on_motion), this);
  g_signal_connect(view, "leave-notify-event", G_CALLBACK(Signals::on_leave), this);
}

WindowFrame::~WindowFrame() {
  if (GTK_IS_WIDGET(view_)) g_signal_handlers_disconnect_by_data(view_, this);
}

void WindowFrame::request_move() {
  if (button_down_ && !press_joined_) move_requested_ = true;
}

int WindowFrame::edge_at(double x, double y) const {
  if (!resizable_edges_ || !has_free_edges(window_)) return -1;
  const int width = gtk_widget_get_allocated_width(view_);
  const int height = gtk_widget_get_allocated_height(view_);
  const bool left = x < kEdge;
  const bool right = x >= width - kEdge;
  const bool top = y < kEdge;
  const bool bottom = y >= height - kEdge;
  // Near a corner, a press on either of its edges takes the corner.
  const bool left_zone = x < kCorner;
  const bool right_zone = x >= width - kCorner;
  const bool top_zone = y < kCorner;
  const bool bottom_zone = y >= height - kCorner;
  if ((top && left_zone) || (left && top_zone)) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top && right_zone) || (right && top_zone)) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom && left_zone) || (left && bottom_zone)) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom && right_zone) || (right && bottom_zone)) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return -1;
}

void WindowFrame::show_edge_cursor(int edge) {
  if (edge == cursor_edge_) return;
  cursor_edge_ = edge;
  GdkWindow* native = gtk_widget_get_window(view_);
  if (!native) return;
  if (edge < 0) {
    gdk_window_set_cursor(native, nullptr);  // the page sets its own on the next motion
    return;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(native), cursor_name(edge));
  gdk_window_set_cursor(native, cursor);
  if (cursor) g_object_unref(cursor);
}

}  // namespace quenlow::host::gtk
