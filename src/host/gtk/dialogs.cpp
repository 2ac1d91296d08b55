/*
 * Builds the native open and save choosers from option structs and turns the user's answer into
 * paths. The asynchronous and the blocking entry points share the same builders and the same
 * reading of the result. They differ in who ends the dialog: `on_response` drops its reference
 * after an asynchronous choice, while the blocking functions drop it themselves once the nested
 * run returns.
 */
#include "host/gtk/dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

namespace quenlow::host::gtk {

namespace {

// Each entry becomes one filter in the chooser, in the given order. The extension "png" gives the
// pattern "*.png", while "*" stays "*", since "*.*" would leave out names without a dot.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      std::string pattern = extension == "*" ? "*" : "*." + extension;
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// The caller owns the returned reference and must unref it: a native chooser is a plain object,
// not a widget that its parent would destroy.
GtkFileChooserNative* open_chooser(GtkWindow* parent, const OpenDialogOptions& options) {
  GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A null title leaves the choice to GTK; an empty string would be taken as the title itself.
  const char* title = options.title.empty() ? nullptr : options.title.c_str();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  add_filters(chooser, options.filters);
  return dialog;
}

GtkFileChooserNative* save_chooser(GtkWindow* parent, const SaveDialogOptions& options) {
  const char* title = options.title.empty() ? nullptr : options.title.c_str();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // "/home/a/notes.md" opens the folder /home/a with "notes.md" as the name. A bare "notes.md", or
  // a path whose folder doesn't exist, sets the name alone.
  if (!options.default_path.empty()) {
    std::filesystem::path path(options.default_path);
    if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path())) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  }
  add_filters(chooser, options.filters);
  return dialog;
}

// The caller of gtk_file_chooser_get_filenames owns both the list and its strings, so each string
// is freed once copied and the nodes after the loop. Choices without a local path are left out, so
// even an accepted dialog can give an empty result.
std::vector<std::string> chosen(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(files);
  return paths;
}

// Carries the callback through the signal's untyped data pointer; allocated in `show`, freed in
// `on_response`.
template <class Done>
struct Pending {
  Done done;
};

template <class Done>
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taken over first, so the callback is freed on every way out.
  std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen(GTK_FILE_CHOOSER(dialog));
  // The callback's type picks the form of the answer: the whole list for opening, the first path
  // or none for saving.
  if constexpr (std::is_same_v<Done, std::function<void(std::vector<std::string>)>>) {
    pending->done(std::move(paths));
  } else {
    pending->done(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
  }
  // Drops the reference from the builder, which nothing else holds after `show` returns.
  g_object_unref(dialog);
}

template <class Done>
void show(GtkFileChooserNative* dialog, Done done) {
  auto* pending = new Pending<Done>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(&on_response<Done>), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done) {
  show(open_chooser(parent, options), std::move(done));
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) {
  show(save_chooser(parent, options), std::move(done));
}

std::vector<std::string> run_open_dialog(GtkWindow* parent, const OpenDialogOptions& options) {
  GtkFileChooserNative* dialog = open_chooser(parent, options);
  std::vector<std::string> paths;
  // Cancelling or closing the dialog gives another response and leaves the result empty.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    paths = chosen(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  return paths;
}

std::optional<std::string> run_save_dialog(GtkWindow* parent, const SaveDialogOptions& options) {
  GtkFileChooserNative* dialog = save_chooser(parent, options);
  std::optional<std::string> path;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    auto paths = chosen(GTK_FILE_CHOOSER(dialog));
    if (!paths.empty()) path = paths.front();
  }
  g_object_unref(dialog);
  return path;
}

}  // namespace quenlow::host::gtk
