// Handing a link to the desktop from the hosts without a window: the opener program (xdg-open,
// or the program named by QUENLOW_LINK_OPENER, which tests point at a recorder) runs with the
// link as its one argument, detached: in a session of its own, parented to init, never waited
// for, so a browser it starts outlives nothing of this process.
#pragma once

#include <filesystem>
#include <string_view>

namespace quenlow::host::headless {

// The opener: $QUENLOW_LINK_OPENER when set and not empty, else "xdg-open".
std::string_view link_opener_program();

// Starts `program` (a path, or a name looked up on PATH) with `link` as its one argument, its
// standard streams on /dev/null, detached. Returns once it runs; throws HostError "cannot open
// links: {program}: {reason}" when it cannot be found or started. Any thread.
void open_link_detached(std::string_view link, std::string_view program = link_opener_program());

}  // namespace quenlow::host::headless
