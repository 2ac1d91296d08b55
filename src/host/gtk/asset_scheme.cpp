/*
 * Answers requests on two custom URI schemes from memory and decides which addresses a window may
 * show. On the application's scheme, serve() sends held-answer paths to the registered callback
 * and looks up the rest as embedded assets; the other scheme yields a single document. Each
 * response leaves through finish(). The address tests build on one another, up to
 * is_inside_navigation(), and take no part in WebKit's state.
 */
#include "host/gtk/asset_scheme.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "host/assets/asset.h"
#include "host/assets/deliverable_frame.h"
#include "host/fetched_answers.h"
#include "support/log/logger.h"

namespace quenlow::host::gtk {

namespace {

void finish(WebKitURISchemeRequest* request, std::string body, std::string_view mime, guint status,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  // WebKit may read the stream after this function returns, so the body moves to the heap and is
  // deleted with the last reference to the bytes. Its size is passed along, so zero bytes within
  // an image do not cut it short.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(mime).c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_replace(soup_headers, name.c_str(), value.c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only the references made here; WebKit keeps its own until the body has been read.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Whether the request comes from a page of the application's own origin: a request of another
// origin names it (a same-origin GET may name none).
bool from_own_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || std::string_view(origin) == kAppOrigin;
}

void serve_held_answer(WebKitURISchemeRequest* request, std::string_view path,
                       const HeldAnswers& answers) {
  std::optional<std::string> message;
  // A request from another origin never reaches the callback, so it cannot use up an answer that
  // is handed out once. It gets the same 404 as a path that holds nothing.
  if (from_own_origin(request))
    message = answers(webkit_uri_scheme_request_get_web_view(request), path);
  if (!message) {
    finish(request, "not found", "text/plain", 404, {});
    return;
  }
  // An answer is handed out once, so no cache may keep a copy.
  finish(request, std::move(*message), "application/json", 200, {{"Cache-Control", "no-store"}});
}

void serve(WebKitURISchemeRequest* request, gpointer answers) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "";
  // Tested before the asset lookup, so paths with this prefix never name an asset.
  if (path.starts_with(FetchedAnswers::kPath)) {
    serve_held_answer(request, path, *static_cast<const HeldAnswers*>(answers));
    return;
  }
  auto asset = assets::find_asset(path);
  if (!asset) {
    std::string text = assets::not_found_text(path);
    log::logger("quenlow::host::gtk")->error("{}", text);
    finish(request, text, "text/plain", 500, {});
    return;
  }
  // Computed while the asset is still whole; its body is moved out below.
  auto headers = assets::page_headers(*asset, kAppOrigin, kDeliverableFrameUrl);
  std::string_view mime = asset->mime;
  finish(request, std::move(asset->body), mime, 200, headers);
}

void serve_deliverable(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_deliverable_frame_uri(uri)) {
    finish(request, std::string(assets::kDeliverableNotFoundText), "text/plain", 404, {});
    return;
  }
  finish(request, std::string(assets::deliverable_frame_document()), "text/html", 200,
         assets::deliverable_frame_headers());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, HeldAnswers answers) {
  // The callback is copied to the heap to live as long as the registration, whose destroy function
  // deletes it.
  webkit_web_context_register_uri_scheme(
      context, kAppScheme, serve, new HeldAnswers(std::move(answers)),
      [](gpointer held) { delete static_cast<HeldAnswers*>(held); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  // A secure context: media capture and the other secure-only page features are offered.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
}

void register_deliverable_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kDeliverableScheme, serve_deliverable, nullptr,
                                         nullptr);
  // Secure like the application's origin, so its frames are no mixed content there.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kDeliverableScheme);
}

bool is_deliverable_uri(std::string_view uri) {
  // The colon must follow directly, so a longer scheme that merely begins with the same name does
  // not match.
  return uri.starts_with(kDeliverableScheme) &&
         uri.substr(std::strlen(kDeliverableScheme)).starts_with(':');
}

bool is_deliverable_frame_uri(std::string_view uri) {
  if (!uri.starts_with(kDeliverableFrameUrl)) return false;
  std::string_view rest = uri.substr(kDeliverableFrameUrl.size());
  // Only a fragment may follow: "/#a" passes, while "/?a" and "/x" do not.
  return rest.empty() || rest.front() == '#';
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string app_url(std::string_view page) {
  if (page == "index.html" || page == "/index.html" || page.empty())
    return std::string(kAppOrigin) + "/";
  std::string url(kAppOrigin);
  // The empty page has already returned, so front() has a character to read. "about.html" and
  // "/about.html" give the same address.
  if (page.front() != '/') url += '/';
  url += page;
  return url;
}

bool is_inside_navigation(std::string_view uri) {
  if (is_app_uri(uri) || is_deliverable_uri(uri)) return true;
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  constexpr std::string_view kBlob = "blob:";
  return uri.starts_with(kBlob) && is_app_uri(uri.substr(kBlob.size()));
}

}  // namespace quenlow::host::gtk
