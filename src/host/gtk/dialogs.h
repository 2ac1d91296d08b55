// The system's file dialogs (GtkFileChooserNative, so desktop portals are used where present).
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

typedef struct _GtkWindow GtkWindow;

namespace quenlow::host::gtk {

// Shows the open dialog over `parent` (may be null) without blocking; `done` runs once with
// the chosen paths, empty when cancelled.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done);
// Shows the save dialog; `done` runs once with the chosen path, none when cancelled.
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done);

// The same dialogs, waiting for the choice in a nested main loop.
std::vector<std::string> run_open_dialog(GtkWindow* parent, const OpenDialogOptions& options);
std::optional<std::string> run_save_dialog(GtkWindow* parent, const SaveDialogOptions& options);

}  // namespace quenlow::host::gtk
