// The one policy that turns what a line does into whether it is put to the user. Internal to
// the module.
#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "services/command_safety/dangerous_command.h"
#include "services/command_safety/effect.h"

namespace quenlow::services::command_safety {

// Why `effects`, what a line run in `place` does in order, put it to the user: the first effect
// that asks. Outside the working folder and its scratch folders anything but a read asks (a
// program given a path there in a use its row does not name included); the effects on no path
// (the machine changed, work handed on unseen, code nobody showed, destruction by the listed
// programs and the destructive options and verbs) ask wherever they happen. Inside the working
// folder the rest runs.
std::optional<Finding> decide(std::span<const Effect> effects, const CommandPlace& place);

// True when `effect` asks in `place`.
bool asks(const Effect& effect, const CommandPlace& place);

// True when a path effect of `kind` at `spot` lands outside the working folder of `place` and
// its scratch folders: an unknown path, one leaving the folder with "..", or any elsewhere
// (writing a sink such as /dev/null destroys nothing; code run from a scratch folder is nobody's
// known work).
bool lands_outside(const Spot& spot, EffectKind kind, const CommandPlace& place);

}  // namespace quenlow::services::command_safety
