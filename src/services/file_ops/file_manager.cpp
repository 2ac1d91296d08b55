#include "services/file_ops/file_manager.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace quenlow::services::file_ops {
namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// The bus daemon answers its own questions at once; this only bounds a stuck one.
constexpr int kBusTimeoutMs = 2000;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The session bus's address, never one that starts a bus.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return std::string(address);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
  std::error_code error;
  if (!std::filesystem::is_socket(socket, error)) return std::nullopt;
  return "unix:path=" + socket.string();
}

// A connection of its own to the session bus, closed when dropped.
Connection connect_session_bus() {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return nullptr;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_clear_error(&error);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return Connection(bus);
}

Variant call_bus(GDBusConnection* bus, const char* method, GVariant* parameters,
                 const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kBus, kBusPath, kBus, method, parameters, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  return Variant(reply);
}

// True when a service owns the file manager's name or the bus can start one.
bool file_manager_available(GDBusConnection* bus) {
  if (Variant owned = call_bus(bus, "NameHasOwner", g_variant_new("(s)", kFileManager), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  const Variant names = call_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!names) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(names.get(), "(as)", &iter);
  bool found = false;
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(iter, "&s", &name)) {
    found = g_strcmp0(name, kFileManager) == 0;
  }
  g_variant_iter_free(iter);
  return found;
}

bool show_item(const std::string& uri) {
  const Connection bus = connect_session_bus();
  if (!bus || !file_manager_available(bus.get())) return false;
  GDBusMessage* message =
      g_dbus_message_new_method_call(kFileManager, kFileManagerPath, kFileManager, "ShowItems");
  const gchar* uris[] = {uri.c_str(), nullptr};
  g_dbus_message_set_body(message, g_variant_new("(^ass)", uris, ""));
  g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  GError* error = nullptr;
  const bool sent = g_dbus_connection_send_message(bus.get(), message,
                                                   G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error);
  g_clear_error(&error);
  g_object_unref(message);
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return sent;
}

}  // namespace

ItemShower session_file_manager() {
  return show_item;
}

std::string file_uri(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = "/" + path;
  gchar* uri = g_filename_to_uri(absolute.lexically_normal().c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "file://";
  g_free(uri);
  return out;
}

}  // namespace quenlow::services::file_ops
