// The application's own configuration, built once at start on a thread with a large stack.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace quenlow::app {

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::vector<std::string> deep_link_schemes;
};

// The complete context. Does not fail.
AppContext app_context();

// The context-building thread could not be started.
class ContextThreadError : public std::runtime_error {
 public:
  ContextThreadError() : std::runtime_error("unable to create thread with 8MiB stack") {}
};

// Building the context threw on its thread; what() names the cause.
class ContextBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Runs app_context() on a new thread with an 8 MiB stack and waits for it. Throws
// ContextThreadError or ContextBuildError.
AppContext build_app_context();

}  // namespace quenlow::app
