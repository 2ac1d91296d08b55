// The program: start-up, the host's loop, and the end of the process.
#pragma once

#include <string_view>

#include "host/window_host.h"

namespace quenlow::app {

// The executable that opens the windows, beside the program: it links the window libraries,
// which the program itself never maps.
inline constexpr const char* kWindowProgram = "quenlow-window";

// Parses the command line, installs logging, hands over to a running instance or becomes the
// one, builds the application context, runs the host with the set-up step and the dispatcher,
// and answers the process's exit status. A start that opens a window uses `make_window`; without
// one (the program `quenlow`), the process becomes the window program beside it with the same
// arguments. The updater installs only packages signed with `update_key` (a minisign public
// key, fixed where each executable's entry is compiled); empty: it installs none. Main thread.
int run(int argc, char** argv, const host::WindowHostFactory& make_window,
        std::string_view update_key);

}  // namespace quenlow::app
