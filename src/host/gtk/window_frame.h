// What a window without a system frame still owes its user: resizing from its edges and
// corners, and a move that starts only once the pointer moves, so that the second click of a
// double click on the page's title bar reaches the page. Main thread only.
#pragma once

typedef struct _GdkCursor GdkCursor;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace quenlow::host::gtk {

class WindowFrame {
 public:
  // Pixels along the window's edges where a press resizes it, and along a corner's two edges
  // where it resizes from the corner.
  static constexpr int kEdge = 5;
  static constexpr int kCorner = 16;

  // Watches the pointer over `view`, which fills `window`; the edges resize only when
  // `resizable_edges` (a window without a system frame).
  WindowFrame(GtkWindow* window, GtkWidget* view, bool resizable_edges);
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;
  ~WindowFrame();

  // The page asks to move the window from a press of the primary button: the move starts once
  // the pointer has moved past the drag threshold, and not at all when the button is up again or
  // the press held is the second or third of a multiple click (a late request of the press before
  // it).
  void request_move();

 private:
  struct Signals;
  // The edge under the pointer (a GdkWindowEdge), or -1 for none.
  int edge_at(double x, double y) const;
  void show_edge_cursor(int edge);

  GtkWindow* window_;
  GtkWidget* view_;
  bool resizable_edges_;
  bool button_down_ = false;
  bool press_joined_ = false;  // the press held makes a double or triple click
  bool move_requested_ = false;
  double press_x_root_ = 0;
  double press_y_root_ = 0;
  int cursor_edge_ = -1;  // the edge whose cursor shows, -1 for the page's own
};

}  // namespace quenlow::host::gtk
