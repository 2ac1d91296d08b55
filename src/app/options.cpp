#include "app/options.h"

#include <string_view>

namespace quenlow::app {

Options parse_options(int argc, const char* const* argv) {
  Options options;
  if (argc > 0) options.args.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--print-contract") {
      options.print_contract = true;
    } else if (arg == "--listen") {
      options.listen = i + 1 < argc ? argv[++i] : "";
    } else if (arg.starts_with("--listen=")) {
      options.listen = std::string(arg.substr(9));
    } else {
      options.args.emplace_back(arg);
    }
  }
  return options;
}

}  // namespace quenlow::app
