// fake_server SCRIPT.json [--port N]: serves the script on 127.0.0.1 until SIGINT or SIGTERM.
// Prints "listening on 127.0.0.1:PORT" once it accepts connections.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>

#include "fakes/fake_server.h"
#include "fakes/script_json.h"

int main(int argc, char** argv) {
  std::string script_path;
  quenlow::fakes::FakeServerOptions options;
  options.control_routes = true;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--port" && index + 1 < argc) {
      options.port = std::stoi(argv[++index]);
    } else if (script_path.empty()) {
      script_path = argument;
    } else {
      script_path.clear();
      break;
    }
  }
  if (script_path.empty()) {
    std::fprintf(stderr, "usage: fake_server SCRIPT.json [--port N]\n");
    return 2;
  }

  // Blocked before any thread starts, so only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    quenlow::fakes::FakeServer server(quenlow::fakes::load_script(script_path), options);
    std::printf("listening on 127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop_signals, &received);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fake_server: %s\n", error.what());
    return 1;
  }
  return 0;
}
