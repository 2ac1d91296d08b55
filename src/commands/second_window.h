// The second windows (artifact viewer, Markdown editor): one window per label, built on first
// use and switched and brought to the front afterwards.
#pragma once

#include <string_view>

#include "core/host.h"
#include "records/event_sink.h"
#include "support/json/io.h"

namespace quenlow::core {
class App;
}

namespace quenlow::commands {

// Whether a second window has the system's title bar and border, or only the page's header.
enum class WindowFrame { kSystem, kPageOnly };

// A second window on the application page, centred on the screen.
core::WindowSpec second_window_spec(std::string_view label, std::string_view title, int width,
                                    int height, int min_width, int min_height, WindowFrame frame);

// Emits `event` (its compact JSON payload) to every window, then shows, unminimises and focuses
// the window `label`. Every failure is ignored: the window may have closed meanwhile.
void present_window(core::App& app, std::string_view label, std::string_view event,
                    std::string_view payload_json);

template <records::Event E>
void present_window(core::App& app, std::string_view label, const E& event) {
  present_window(app, label, E::kEvent, json::write(event));
}

// Builds the window, letting the task pool grow meanwhile (the host waits for its own thread).
// Throws core::HostError with the host's text, for example when the label is already taken.
void build_window(core::App& app, const core::WindowSpec& spec);

}  // namespace quenlow::commands
