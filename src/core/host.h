// What the back end needs of the program's host: the windows, their events, native dialogs and
// the desktop shell. The hosts (src/host) implement it; commands and services reach it through
// the application handle.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/payload_writer.h"

namespace quenlow::core {

// A window to build: its label, title, size, page and frame.
struct WindowSpec {
  std::string label;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::string page = "index.html";  // front-end page the window loads
  bool decorated = true;            // the system's title bar and border
  bool centered = false;            // opens centred on the screen
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
  std::string title;
  bool directory = false;  // choose folders instead of files
  bool multiple = false;
  std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
  std::string title;
  std::string default_path;
  std::vector<FileFilter> filters;
};

// Failures of window, dialog and shell operations throw HostError with the text the caller
// passes on.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Host {
 public:
  virtual ~Host() = default;

  // Sends an event with its compact JSON payload to every window. Any thread.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Sends one `event` per payload, in order, as emit would one after the other; a host takes its
  // output's lock once for all of them. Any thread.
  virtual void emit_each(std::string_view event, std::span<const std::string_view> payloads_json) {
    for (std::string_view payload : payloads_json) emit(event, payload);
  }
  // Sends one `event` per payload that `write` appends, as emit_each would; a host whose output
  // is lines has them appended straight into its buffer. `write` runs at most once. Any thread.
  virtual void emit_written(std::string_view event, const records::PayloadWriter& write) {
    std::string text;
    const std::vector<std::string_view> payloads = records::gather_payloads(write, text);
    if (!payloads.empty()) emit_each(event, payloads);
  }
  // Sends an event to the window `label` only; nothing when it does not exist. Any thread.
  virtual void emit_to(std::string_view label, std::string_view event,
                       std::string_view payload_json) = 0;
  // How many emitted events wait for the slowest page to take them; 0 for a host without a
  // page (its output waits in its own writes). Producers that can wait look at it. Any thread.
  virtual std::size_t undelivered_events() { return 0; }

  // True when a window of that label exists. Any thread.
  virtual bool has_window(std::string_view label) = 0;
  // Builds a window; throws HostError. Any thread (the host moves the work to its own thread).
  virtual void create_window(const WindowSpec& spec) = 0;
  // Shows, unminimises and focuses the window; throws HostError. Any thread.
  virtual void show_window(std::string_view label) = 0;

  // Opens a path or link with the system's default application; throws HostError. Any thread.
  virtual void open_with_system(std::string_view path) = 0;

  // The system's open dialog: the chosen paths, empty when cancelled; throws HostError.
  virtual std::vector<std::string> open_dialog(const OpenDialogOptions& options) = 0;
  // The system's save dialog: the chosen path, none when cancelled; throws HostError.
  virtual std::optional<std::string> save_dialog(const SaveDialogOptions& options) = 0;
};

}  // namespace quenlow::core
