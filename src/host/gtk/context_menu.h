// The web view's own context menu (Back, Forward, Reload, Inspect, …) is no part of the
// application's pages: none is shown, except cut, copy and paste in an editable field.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quenlow::host::gtk {

// Filters every context menu `view` is about to show. Main thread.
void limit_context_menu(WebKitWebView* view);

}  // namespace quenlow::host::gtk
