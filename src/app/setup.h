// The set-up step: runs once on the delivering thread before any call is delivered. Connects
// the deep-link scheme, opens the database, registers the ten shared state objects and starts
// the start-up tasks, strictly in that order.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/startup_services.h"
#include "app/startup_tasks.h"
#include "services/account/account_session.h"

namespace quenlow::core {
class App;
}

namespace quenlow::app {

// A failure that ends start-up; its text is the whole message for standard error.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SetupOptions {
  // Register the scheme with the desktop (skipped in headless runs and tests).
  bool register_schemes = true;
  StartupServices services = builtin_startup_services();
  std::chrono::milliseconds indexer_delay = kLaunchIndexDelay;
  // The account session to register (start-up shares it with the updater); none: a new one.
  std::shared_ptr<services::account::AccountSession> session;
};

// Throws StartupError: "failed to register deep link schemes: …", "failed to resolve app data
// dir", "failed to initialize database: …".
void setup(core::App& app, const SetupOptions& options);

}  // namespace quenlow::app
