// The desktop shell: opening paths and links with the system's default application.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::host::gtk {

// The URI `target` stands for: a link as it is ("https://…", "mailto:…"), a local path as a
// file URI.
std::string uri_for(std::string_view target);

// Opens `target` with the default application, without a shell. Throws HostError with the
// system's text when no application takes it.
void open_with_default_app(std::string_view target);

}  // namespace quenlow::host::gtk
