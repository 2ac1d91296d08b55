// The desktop's file manager on the session bus: org.freedesktop.FileManager1.ShowItems opens
// the folder of a file with the file selected.
#pragma once

#include <functional>
#include <string>

namespace quenlow::services::file_ops {

// Asks a file manager to show the file at `uri` ("file:///…") selected; false when it cannot be
// asked.
using ItemShower = std::function<bool(const std::string& uri)>;

// The session bus's file manager: false when there is no session bus (DBUS_SESSION_BUS_ADDRESS,
// else $XDG_RUNTIME_DIR/bus; no bus is ever started) or no running or activatable service
// offers org.freedesktop.FileManager1 on it. The request is sent without waiting for the file
// manager's answer, so a slow file manager never holds the caller. Any thread.
ItemShower session_file_manager();

// `path` as a "file://" URI of its absolute form (relative paths start at the current folder),
// percent-encoded as GLib writes file URIs.
std::string file_uri(const std::string& path);

}  // namespace quenlow::services::file_ops
