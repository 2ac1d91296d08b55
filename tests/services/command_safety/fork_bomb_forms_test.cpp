// A function that calls itself twice in the background asks, in every form a shell takes; a
// function called twice in turn runs. The lines run in the working folder /work/project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

const std::vector<FormRow> kForkBombRows = {
    // Forms that a plain reading of the program word lets through.
    asks(kForkBomb, "fork bomb", ":(){ :|:& };:"),
    asks(kForkBomb, "fork bomb", ":(){ :|: & };:"),
    asks(kForkBomb, "fork bomb", "bomb() { bomb | bomb & }; bomb"),
    asks(kForkBomb, "fork bomb", "f(){ f|f& };f"),
    asks(kForkBomb, "fork bomb", "function f { f | f & }; f"),
    asks(kForkBomb, "fork bomb", "function f() { f | f & }; f"),
    asks(kForkBomb, "fork bomb", "fork() {\n  fork | fork &\n}\nfork"),
    // Look-alikes of the forms a plain reading lets through, which change nothing.
    runs("look-alike", "f() { echo hi; }; f; f"),
};

const RegisteredTable kForkBombTable{"fork bomb", kProjectFolder, kForkBombRows};

}  // namespace
}  // namespace quenlow::services::command_safety
