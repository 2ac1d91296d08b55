#include "host/gtk/app_icon.h"

#include <gtk/gtk.h>

#include "support/log/logger.h"

// Made by glib-compile-resources; naming it keeps the resource's object file in the program.
extern "C" GResource* quenlow_app_icon_get_resource(void);

namespace quenlow::host::gtk {

namespace {

constexpr const char* kIconResource = "/com/quenlow/app/icon.png";
// Window managers pick the size they draw; 16 × 16 is the configured default icon.
constexpr int kWindowIconSizes[] = {16, 32, 48, 64, 128};

}  // namespace

std::string app_icon_png() {
  GBytes* bytes = g_resource_lookup_data(quenlow_app_icon_get_resource(), kIconResource,
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string png(data, size);
  g_bytes_unref(bytes);
  return png;
}

void set_default_window_icon() {
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_resource(kIconResource, &error);
  if (!picture) {
    log::logger("quenlow::host::gtk")->warn("no window icon: {}", error->message);
    g_error_free(error);
    return;
  }
  GList* icons = nullptr;
  for (int size : kWindowIconSizes) {
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_BILINEAR));
  }
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  g_object_unref(picture);
}

}  // namespace quenlow::host::gtk
