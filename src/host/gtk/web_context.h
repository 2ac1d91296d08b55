// The web context every window shares: persistent, owner-only storage under the application
// data folder, the application's own scheme, and WebDriver automation when asked for.
#pragma once

#include <filesystem>
#include <functional>

#include "host/gtk/asset_scheme.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quenlow::host::gtk {

// Gives the web view a WebDriver session drives (the session's first view is the main window).
using AutomationViewFactory = std::function<WebKitWebView*()>;

// Builds the context; storage lives in `data_dir`/webview (created 0700), in memory when
// `data_dir` is empty; the application's scheme serves the held long answers from `answers`.
// With `automation`
// the context accepts WebDriver sessions and asks `make_view` for their views. Main thread,
// after GTK is initialised. The caller owns the returned reference.
WebKitWebContext* make_web_context(const std::filesystem::path& data_dir, bool automation,
                                   AutomationViewFactory make_view, HeldAnswers answers);

}  // namespace quenlow::host::gtk
