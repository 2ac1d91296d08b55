#include "host/gtk/tray_icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <fstream>

#include "host/gtk/app_icon.h"
#include "support/log/logger.h"

namespace quenlow::host::gtk {

namespace {

constexpr const char* kTrayId = "main";
constexpr const char* kPictureName = "quenlow";

std::shared_ptr<log::Logger> tray_log() {
  return log::logger("quenlow::host::gtk");
}

// A session bus is named in the environment or sits at its usual place (GIO's own fallback would
// start one on X11).
bool session_bus_named() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  return runtime && *runtime &&
         std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

bool session_bus_reachable() {
  if (!session_bus_named()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    tray_log()->debug("no tray icon: {}", error->message);
    g_error_free(error);
    return false;
  }
  g_object_unref(bus);
  return true;
}

// The picture in a folder of its own (owner-only), where the tray host reads it by name.
std::filesystem::path write_picture() {
  gchar* made = g_dir_make_tmp("quenlow-tray-XXXXXX", nullptr);
  if (!made) return {};
  std::filesystem::path dir(made);
  g_free(made);
  std::ofstream out(dir / (std::string(kPictureName) + ".png"), std::ios::binary);
  const std::string png = app_icon_png();
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  out.close();
  if (png.empty() || !out) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return {};
  }
  return dir;
}

}  // namespace

std::unique_ptr<TrayIcon> TrayIcon::show() {
  if (!session_bus_reachable()) return nullptr;
  std::filesystem::path dir = write_picture();
  if (dir.empty()) {
    tray_log()->warn("no tray icon: cannot write its picture");
    return nullptr;
  }
  AppIndicator* indicator = app_indicator_new_with_path(
      kTrayId, kPictureName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  // The indicator registers only with a menu; this one stays empty.
  app_indicator_set_menu(indicator, GTK_MENU(gtk_menu_new()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<TrayIcon>(new TrayIcon(indicator, std::move(dir)));
}

TrayIcon::TrayIcon(AppIndicator* indicator, std::filesystem::path picture_dir)
    : indicator_(indicator), picture_dir_(std::move(picture_dir)) {}

TrayIcon::~TrayIcon() {
  g_object_unref(indicator_);
  std::error_code ignored;
  std::filesystem::remove_all(picture_dir_, ignored);
}

}  // namespace quenlow::host::gtk
