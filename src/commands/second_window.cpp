/*
 * Describes, builds and brings forward the app's secondary windows. Callers such as open_md_editor
 * check whether the window exists, then either present it or build it from a spec.
 */
#include "commands/second_window.h"

#include <exception>
#include <string>

#include "core/app.h"
#include "support/runtime/blocking.h"

namespace quenlow::commands {

core::WindowSpec second_window_spec(std::string_view label, std::string_view title, int width,
                                    int height, int min_width, int min_height, WindowFrame frame) {
  core::WindowSpec spec{std::string(label), std::string(title), width, height,
                        min_width,          min_height};
  spec.decorated = frame == WindowFrame::kSystem;
  spec.centered = true;
  return spec;
}

void present_window(core::App& app, std::string_view label, std::string_view event,
                    std::string_view payload_json) {
  // Each step has its own try, so a failed event still leaves the window to be shown.
  try {
    app.emit(event, payload_json);
  } catch (const std::exception&) {
    // the window shows the latest state when it next loads
  }
  try {
    app.host().show_window(label);
  } catch (const std::exception&) {
    // closed meanwhile
  }
}

void build_window(core::App& app, const core::WindowSpec& spec) {
  // Marks the thread as blocking until the window is created; unlike in present_window, a failure
  // reaches the caller.
  runtime::BlockingScope blocking;
  app.host().create_window(spec);
}

}  // namespace quenlow::commands
