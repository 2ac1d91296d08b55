// The program's picture (frontend/src/assets/icon.png, 512 × 512, built in as a resource): the
// default icon of every window and the tray icon's picture. Main thread only.
#pragma once

#include <string>

namespace quenlow::host::gtk {

// The picture's PNG bytes, as built in.
std::string app_icon_png();

// Makes the picture, scaled from 16 × 16 up, the icon of every window that sets none of its own
// (_NET_WM_ICON on X11). Call after gtk_init.
void set_default_window_icon();

}  // namespace quenlow::host::gtk
