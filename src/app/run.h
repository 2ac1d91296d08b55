// The program: start-up, the host's loop, and the end of the process.
#pragma once

namespace quenlow::app {

// Parses the command line, installs logging, hands over to a running instance or becomes the
// one, builds the application context, runs the host with the set-up step and the dispatcher,
// and answers the process's exit status. Main thread.
int run(int argc, char** argv);

}  // namespace quenlow::app
