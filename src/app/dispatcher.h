// The single entry through which pages reach the back-end commands: matches the name, checks
// the caller, and runs the command on the delivering thread (a synchronous one, or a short read
// where that thread may wait) or as one detached task that answers the call exactly once.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/command_spec.h"
#include "host/call.h"

namespace quenlow::app {

class Dispatcher {
 public:
  // `commands` (usually catalogue()) and `app` must outlive the dispatcher. Names must be unique.
  Dispatcher(core::App& app, std::span<const core::CommandSpec> commands);

  // The command named exactly `name` (byte for byte), nullptr when there is none. Allocates
  // nothing. Any thread.
  const core::CommandSpec* find(std::string_view name) const;

  // False when the name is not a command: `call` is left untouched and unanswered. True when it
  // is: the call has been moved into its command, which answers it exactly once (before this
  // returns when it runs on the delivering thread). Delivering thread.
  bool invoke_handler(host::Call& call);

  // What the host calls for every call: invoke_handler, and the rejection "Command {} not found"
  // for a name that is not a command. Delivering thread.
  void deliver(host::Call call);

 private:
  // Runs the command on the call's arguments and answers; every exception becomes the answer.
  static void run(core::App& app, const core::CommandSpec& spec, host::Call& call);

  core::App& app_;
  std::vector<const core::CommandSpec*> by_name_;  // sorted by name
  std::size_t shortest_ = 0;
  std::size_t longest_ = 0;
};

}  // namespace quenlow::app
