/*
 * Builds the web context in a fixed order: private storage folders, the data manager over them,
 * the context that takes that manager, the two schemes, and last the automation hook. A WebDriver
 * session reaches the caller's view factory through two signals: "automation-started" on the
 * context connects "create-web-view" on the new session, and both handlers receive the same
 * heap-held factory.
 */
#include "host/gtk/web_context.h"

#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include "host/gtk/asset_scheme.h"
#include "host/host.h"

namespace quenlow::host::gtk {

namespace {

// The folder exists and only its owner may enter it.
void make_private_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw HostError("cannot create " + dir.string() + ": " + error.message());
  // Set on every start, because create_directories leaves an existing folder's mode alone and
  // gives a new one a mode that depends on the umask.
  if (chmod(dir.c_str(), 0700) != 0) throw HostError("cannot protect " + dir.string());
}

// GLib calls this when the "automation-started" handler is released, so the factory is freed with
// that connection.
void delete_factory(gpointer factory, GClosure*) {
  delete static_cast<AutomationViewFactory*>(factory);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer factory) {
  return (*static_cast<AutomationViewFactory*>(factory))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer factory) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Quenlow");
  webkit_application_info_set_version(info, QUENLOW_VERSION_MAJOR, QUENLOW_VERSION_MINOR,
                                      QUENLOW_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session only borrows the factory; no destroy notify is given here, since a second one
  // would free it twice.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), factory);
}

}  // namespace

WebKitWebContext* make_web_context(const std::filesystem::path& data_dir, bool automation,
                                   AutomationViewFactory make_view, HeldAnswers answers) {
  WebKitWebsiteDataManager* data = nullptr;
  if (data_dir.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    std::filesystem::path storage = data_dir / "webview";
    std::filesystem::path cache = storage / "cache";
    // Each level is protected by its own call: creating only the cache folder would also create
    // its parent, but without setting that to 0700.
    make_private_dir(storage);
    make_private_dir(cache);
    data = webkit_website_data_manager_new("base-data-directory", storage.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  }
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  register_asset_scheme(context, std::move(answers));
  register_deliverable_scheme(context);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Lives as long as the context, whose sessions may start at any time.
    auto* factory = new AutomationViewFactory(std::move(make_view));
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), factory,
                          delete_factory, GConnectFlags{});
  }
  return context;
}

}  // namespace quenlow::host::gtk
