// A host the program runs in: what the back end needs of it (core::Host) and its loop, which
// delivers the pages' calls. The GTK host shows real windows; the headless host serves the same
// calls over standard input and output with no window at all.
#pragma once

#include <functional>

#include "core/host.h"
#include "host/call.h"

namespace quenlow::host {

using core::FileFilter;
using core::HostError;
using core::OpenDialogOptions;
using core::SaveDialogOptions;
using core::WindowSpec;

class Host : public core::Host {
 public:
  // Runs the host until the program should end: calls `on_start` once on the delivering thread
  // when the host is ready (before any call is delivered), then hands every call to `deliver` on
  // that thread. Returns the process exit status. An exception from `on_start` ends run() and
  // propagates. Called once, on the main thread.
  virtual int run(const std::function<void()>& on_start, const CallHandler& deliver) = 0;
};

}  // namespace quenlow::host
