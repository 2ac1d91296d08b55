/*
 * Opens a path or address with the desktop's default application: uri_for() turns a plain path
 * into a file URI, and a failed launch becomes a HostError.
 */
#include "host/gtk/desktop.h"

#include <gio/gio.h>

#include <cctype>

#include "host/host.h"

namespace quenlow::host::gtk {

namespace {

// "scheme:" with a scheme of at least two characters, so a drive letter is not one.
bool has_scheme(std::string_view text) {
  std::size_t colon = text.find(':');
  // In "C:\a" the colon is at index 1, so it is taken as a path; in "mailto:x" it is at 6 and the
  // text passes through unchanged.
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

}  // namespace

std::string uri_for(std::string_view target) {
  if (has_scheme(target)) return std::string(target);
  GFile* file = g_file_new_for_path(std::string(target).c_str());
  char* uri = g_file_get_uri(file);
  std::string out(uri);
  g_free(uri);
  g_object_unref(file);
  return out;
}

void open_with_default_app(std::string_view target) {
  std::string uri = uri_for(target);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return;
  // The text is copied before the error that owns it is freed.
  std::string message = error ? error->message : "no application opens " + uri;
  if (error) g_error_free(error);
  throw HostError(message);
}

}  // namespace quenlow::host::gtk
