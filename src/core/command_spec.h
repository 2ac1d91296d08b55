// A command as the dispatcher and the contract see it: its name, where it runs, the states and
// arguments its body takes, its answer, and the function that runs it on a call's arguments.
// Built by command<&body>() (command.h); an area's table is an array.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

#include "support/json/type_info.h"
#include "support/json/value.h"

namespace quenlow::core {

class App;
struct CommandSpec;

enum class Mode {
  kSync,   // runs on the delivering thread and answers before the dispatcher returns
  kRead,   // a short read (stored state, a small file or folder): as kSync where the host's
           // delivering thread may wait for it (a line reader, a connection's thread), else as
           // kAsync (a window's thread)
  kAsync,  // runs as one detached task
};
inline constexpr Mode kSync = Mode::kSync;
inline constexpr Mode kRead = Mode::kRead;
inline constexpr Mode kAsync = Mode::kAsync;

// One parameter of a body before its arguments: the application handle ("app") or a shared
// state object, with the name error texts give it ("pool", "serverConfig", "state"…).
struct StateParam {
  std::string_view name;
  const std::type_info* type;
};

// Takes the states from `app`, reads the arguments from `args` (nullptr for a byte body), runs
// the body and answers compact JSON text. Throws RefusedCall for a call refused before the body
// ran, and whatever the body throws. Runs on the thread the command runs on.
using Runner = std::string (*)(App& app, const CommandSpec& spec, const json::Value* args);

// Runs on the delivering thread as an asynchronous call is accepted, before its task waits for
// the pool, on the call's arguments as given (nullptr for a byte body); what it answers is kept
// until the call has been answered. Must not throw or wait. A command that starts an agent run
// announces the run with it, so a stop sent while the task still waits is kept for the run.
using Accept = std::shared_ptr<void> (*)(App& app, const json::Value* args);

// For a kRead command whose cost depends on what its call names (a file, a folder): whether this
// call is short (a small file, a small folder) and may run where it arrived, or goes to the pool
// as a task. Runs on the delivering thread before the call is parsed, on its arguments as given
// (nullptr for a byte body); looks at most at the named path's status (which may change before
// the body reads it). Must not throw.
using ShortRead = bool (*)(const json::Value* args);

struct CommandSpec {
  std::string_view name;
  Mode mode;
  std::span<const StateParam> states;  // in the body's order, before the arguments
  const json::TypeInfo* args;          // the argument record; nullptr when the body takes none
  const json::TypeInfo* answer;
  Runner run;
  Accept accept = nullptr;         // none for most commands
  ShortRead short_read = nullptr;  // none: every call of a kRead command is short
};

}  // namespace quenlow::core
