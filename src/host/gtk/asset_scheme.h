// The host's two origins, custom URI schemes of the web context served from memory: the
// application's own (the embedded front end) and the deliverable frame's (one fixed document).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quenlow::host::gtk {

inline constexpr const char* kAppScheme = "quenlow-app";
inline constexpr std::string_view kAppOrigin = "quenlow-app://localhost";
inline constexpr const char* kDeliverableScheme = "quenlow-deliverable";
// The one address the deliverable scheme answers with its frame document.
inline constexpr std::string_view kDeliverableFrameUrl = "quenlow-deliverable://localhost/";

// The answer message held for the page in `view` under `path` (host::FetchedAnswers), handed out
// once; none when that page holds none there. Main thread.
using HeldAnswers =
    std::function<std::optional<std::string>(WebKitWebView* view, std::string_view path)>;

// Registers the scheme on `context`: every request is answered on the main thread with its
// asset (or the page document) and the page headers, or status 500 "asset not found: …". Paths
// under host::FetchedAnswers::kPath answer the held answer `answers` gives the requesting view,
// to a request of the application's own origin only, else "not found" (404).
void register_asset_scheme(WebKitWebContext* context, HeldAnswers answers);

// Registers the deliverable scheme on `context`: the frame document for its root, "not found"
// (404) for every other address. The window glue never reaches its documents.
void register_deliverable_scheme(WebKitWebContext* context);

// True when `uri` belongs to the application's own origin.
bool is_app_uri(std::string_view uri);

// The address of an application page: "index.html" is the origin's root.
// True when `uri` belongs to the deliverable scheme (which answers only its frame's address).
bool is_deliverable_uri(std::string_view uri);

// True when `uri` is the deliverable frame's own address (a fragment may follow).
bool is_deliverable_frame_uri(std::string_view uri);

// The address of an application page: "index.html" is the origin's root.
std::string app_url(std::string_view page);

// True when a frame of a window may be navigated to `uri`: the application's pages, the
// deliverable scheme, the empty documents (about:blank, about:srcdoc) and blob: documents the
// application's page made (a download). A deliverable's frame cannot leave its scheme: its own
// data: and blob: documents and every other address are refused.
bool is_inside_navigation(std::string_view uri);

}  // namespace quenlow::host::gtk
