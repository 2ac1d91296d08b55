// The web view opens no connection and looks up no name on a page's hint: preconnect, DNS
// prefetch and prefetch links (in markup, made by script or sent as early hints) do nothing.
// A deliverable's frame is held to no connection by its policy, but WebKit carries these hints
// out past every policy; the application's pages give none.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quenlow::host::gtk {

// Turns the hints off for every page `view` shows. Main thread, before the view loads.
void refuse_connection_hints(WebKitWebView* view);

}  // namespace quenlow::host::gtk
