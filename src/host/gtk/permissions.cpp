/*
 * Decides what the pages in a web view may use: the microphone is granted to the application's own
 * pages, and every other request is refused and logged.
 */
#include "host/gtk/permissions.h"

#include <webkit2/webkit2.h>

#include "host/gtk/asset_scheme.h"
#include "support/log/logger.h"

namespace quenlow::host::gtk {

namespace {

// Audio capture alone: no camera, no screen.
bool is_microphone_request(WebKitPermissionRequest* request) {
  // The type is checked first because the calls below accept only user media requests.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  // A request for microphone and camera together is refused whole.
  return webkit_user_media_permission_is_for_audio_device(media) &&
         !webkit_user_media_permission_is_for_video_device(media) &&
         !webkit_user_media_permission_is_for_display_device(media);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  // The URI is null until the view has loaded something, which counts as a refusal.
  if (uri && is_app_uri(uri) && is_microphone_request(request)) {
    webkit_permission_request_allow(request);
  } else {
    log::logger("quenlow::host::gtk")->warn("permission refused: {}", G_OBJECT_TYPE_NAME(request));
    webkit_permission_request_deny(request);
  }
  // Marks the request as handled, so WebKit's default handler doesn't answer it too.
  return TRUE;
}

}  // namespace

void answer_permission_requests(WebKitWebView* view) {
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace quenlow::host::gtk
