// The application's own origin: a custom URI scheme of the web context that serves the
// embedded front end from memory.
#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace quenlow::host::gtk {

inline constexpr const char* kAppScheme = "quenlow-app";
inline constexpr std::string_view kAppOrigin = "quenlow-app://localhost";

// Registers the scheme on `context`: every request is answered on the main thread with its
// asset (or the page document) and the page headers, or status 500 "asset not found: …".
void register_asset_scheme(WebKitWebContext* context);

// True when `uri` belongs to the application's own origin.
bool is_app_uri(std::string_view uri);

// The address of an application page: "index.html" is the origin's root.
std::string app_url(std::string_view page);

}  // namespace quenlow::host::gtk
