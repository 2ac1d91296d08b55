/*
 * Switches off a fixed list of WebKit features in a view's settings, finding each by its
 * identifier, and logs an error for a name this WebKit does not have.
 */
#include "host/gtk/connection_hints.h"

#include <webkit2/webkit2.h>

#include <array>
#include <string_view>

#include "support/log/logger.h"

namespace quenlow::host::gtk {

namespace {

// WebKit's features behind each hint.
constexpr std::array<std::string_view, 4> kHintFeatures = {
    "LinkPreconnect",
    "LinkPreconnectEarlyHints",
    "LinkDNSPrefetch",
    "LinkPrefetch",
};

}  // namespace

void refuse_connection_hints(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (std::string_view hint : kHintFeatures) {
    bool found = false;
    // The features are searched by name because the list comes from the installed WebKit. The
    // search stops at the first match, and a missing feature does not keep the remaining ones from
    // being turned off.
    for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      found = hint == webkit_feature_get_identifier(feature);
      if (found) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    // A WebKit that names it otherwise may still carry it out.
    if (!found) log::logger("quenlow::host::gtk")->error("no WebKit feature {} to turn off", hint);
  }
  webkit_feature_list_unref(features);
}

}  // namespace quenlow::host::gtk
