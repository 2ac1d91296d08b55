// The web view's permission requests: the application's own page may capture the microphone
// (voice input); every other request, and any request from another page, is refused.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quenlow::host::gtk {

// Lets `view` capture media and answers every permission request it raises. Main thread.
void answer_permission_requests(WebKitWebView* view);

}  // namespace quenlow::host::gtk
