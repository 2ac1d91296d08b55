// The program's command line: its own flags, and the arguments the single-instance and
// deep-link handling see (the program's path first, the flags left out).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenlow::app {

struct Options {
  bool headless = false;        // --headless: no window; invokes on standard input
  bool version = false;         // --version: print the version and end
  bool print_contract = false;  // --print-contract: print the contract with the pages and end
  // --listen ADDRESS or --listen=ADDRESS: also serve the browser bridge there ("" when the value
  // is missing).
  std::optional<std::string> listen;
  std::vector<std::string> args;
};

Options parse_options(int argc, const char* const* argv);

}  // namespace quenlow::app
