#include "services/file_ops/file_manager.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace quenlow::services::file_ops {
namespace {

// The GIO functions the file manager's request needs. GIO is loaded the first time a file is
// shown, not with the program: a program without a window that never shows one keeps GLib out
// of its memory (the window program has it already, through GTK).
#define QUENLOW_GIO_FUNCTIONS(X)            \
  X(g_clear_error)                          \
  X(g_dbus_connection_call_sync)            \
  X(g_dbus_connection_close_sync)           \
  X(g_dbus_connection_flush_sync)           \
  X(g_dbus_connection_new_for_address_sync) \
  X(g_dbus_connection_send_message)         \
  X(g_dbus_connection_set_exit_on_close)    \
  X(g_dbus_message_new_method_call)         \
  X(g_dbus_message_set_body)                \
  X(g_dbus_message_set_flags)               \
  X(g_filename_to_uri)                      \
  X(g_free)                                 \
  X(g_object_unref)                         \
  X(g_strcmp0)                              \
  X(g_variant_get)                          \
  X(g_variant_iter_free)                    \
  X(g_variant_iter_next)                    \
  X(g_variant_new)                          \
  X(g_variant_type_checked_)                \
  X(g_variant_unref)

struct Gio {
#define QUENLOW_GIO_MEMBER(name) decltype(&::name) name = nullptr;
  QUENLOW_GIO_FUNCTIONS(QUENLOW_GIO_MEMBER)
#undef QUENLOW_GIO_MEMBER
};

// GIO's functions, loaded once; none when the library or one of them cannot be found.
const Gio* gio() {
  static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    Gio functions;
    bool complete = true;
#define QUENLOW_GIO_LOAD(name)                                                   \
  functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  complete = complete && functions.name != nullptr;
    QUENLOW_GIO_FUNCTIONS(QUENLOW_GIO_LOAD)
#undef QUENLOW_GIO_LOAD
    if (!complete) return std::nullopt;
    return functions;
  }();
  return loaded ? &*loaded : nullptr;
}

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// The bus daemon answers its own questions at once; this only bounds a stuck one.
constexpr int kBusTimeoutMs = 2000;

struct ObjectUnref {
  void operator()(gpointer object) const { gio()->g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { gio()->g_variant_unref(value); }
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
Connection connect_session_bus(const Gio& g) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return nullptr;
  GError* error = nullptr;
  GDBusConnection* bus = g.g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g.g_clear_error(&error);
  if (bus) g.g_dbus_connection_set_exit_on_close(bus, FALSE);
  return Connection(bus);
}

Variant call_bus(const Gio& g, GDBusConnection* bus, const char* method, GVariant* parameters,
                 const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g.g_dbus_connection_call_sync(
      bus, kBus, kBusPath, kBus, method, parameters, g.g_variant_type_checked_(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &error);
  g.g_clear_error(&error);
  return Variant(reply);
}

// True when a service owns the file manager's name or the bus can start one.
bool file_manager_available(const Gio& g, GDBusConnection* bus) {
  if (Variant owned =
          call_bus(g, bus, "NameHasOwner", g.g_variant_new("(s)", kFileManager), "(b)")) {
    gboolean has_owner = FALSE;
    g.g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  const Variant names = call_bus(g, bus, "ListActivatableNames", nullptr, "(as)");
  if (!names) return false;
  GVariantIter* iter = nullptr;
  g.g_variant_get(names.get(), "(as)", &iter);
  bool found = false;
  const gchar* name = nullptr;
  while (!found && g.g_variant_iter_next(iter, "&s", &name)) {
    found = g.g_strcmp0(name, kFileManager) == 0;
  }
  g.g_variant_iter_free(iter);
  return found;
}

bool show_item(const std::string& uri) {
  const Gio* g = gio();
  if (!g) return false;
  const Connection bus = connect_session_bus(*g);
  if (!bus || !file_manager_available(*g, bus.get())) return false;
  GDBusMessage* message =
      g->g_dbus_message_new_method_call(kFileManager, kFileManagerPath, kFileManager, "ShowItems");
  const gchar* uris[] = {uri.c_str(), nullptr};
  g->g_dbus_message_set_body(message, g->g_variant_new("(^ass)", uris, ""));
  g->g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  GError* error = nullptr;
  const bool sent = g->g_dbus_connection_send_message(
      bus.get(), message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error);
  g->g_clear_error(&error);
  g->g_object_unref(message);
  g->g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  g->g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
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
  const std::string normal = absolute.lexically_normal().string();
  const Gio* g = gio();
  // Without GIO there is no file manager to hand the address to either.
  if (!g) return "file://" + normal;
  gchar* uri = g->g_filename_to_uri(normal.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "file://";
  g->g_free(uri);
  return out;
}

}  // namespace quenlow::services::file_ops
