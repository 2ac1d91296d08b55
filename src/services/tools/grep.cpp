// The Grep tool: ripgrep run once with JSON output, its matches as "path:line:text".
#include <fmt/format.h>

#include <cstdlib>

#include "services/tools/ripgrep.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/process/child.h"
#include "support/process/error.h"
#include "support/process/program_search.h"
#include "support/process/run.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kNotFound =
    "ripgrep binary not found. Please ensure rg is available in PATH or bundled with the "
    "application.";
// ripgrep's error output kept for the no-match text; the rest of an endless one is dropped.
constexpr std::size_t kMaxErrorBytes = 64 * 1024;

constexpr std::string_view kGrepDescription =
    "Searches file contents using ripgrep. Supports regular expressions. Returns matching "
    "lines with file paths and line numbers. Respects .gitignore by default.";

// The arguments are worked out first and the binary located next; the child's stdout then goes
// piece by piece into the MatchCollector, so the raw output is never gathered in one string here.
std::string run_grep(const GrepCall& args, const ToolContext& context) {
  GrepArgs grep = grep_args(args, context.workspace_dir);
  // Stays empty when the path of the running executable cannot be had; find_ripgrep then gets no
  // program folder.
  std::optional<std::filesystem::path> program_dir;
  if (auto self = process::current_executable()) program_dir = self->parent_path();
  // getenv returns null when PATH is unset, and a string cannot be built from null, so empty text
  // is passed instead.
  const char* path_value = std::getenv("PATH");
  auto ripgrep = find_ripgrep(program_dir, path_value ? path_value : "");
  if (!ripgrep) throw ToolError(std::string(kNotFound));

  process::Command command;
  command.program = ripgrep->string();
  command.args = ripgrep_args(grep);
  command.stdin_mode = process::Stdio::null();  // never the program's own input
  MatchCollector matches;
  std::string errors;
  process::RunResult result;
  try {
    process::Child child = process::Child::spawn(command);
    process::RunLimits limits;
    limits.cancel = &context.cancel;
    result = process::run(child, limits, [&](process::Stream stream, std::string_view bytes) {
      if (stream == process::Stream::kStdout) {
        matches.feed(bytes);
      } else if (errors.size() < kMaxErrorBytes) {
        // Only the room left is filled: with 65,000 bytes held, a piece of 1,000 adds its first
        // 536 and reaches the cap of 65,536.
        errors.append(bytes.substr(0, kMaxErrorBytes - errors.size()));
      }
    });
  } catch (const process::Error& error) {
    throw ToolError(fmt::format("Failed to execute ripgrep: {}", error.what()));
  }
  // Tested before finish(), so a cancelled run reports the cancellation and not the matches
  // gathered until then. The exit code is not consulted here: ripgrep exits with 1 when nothing
  // matches, which is an ordinary answer.
  if (result.end == process::RunEnd::kCancelled) throw ToolError("Grep cancelled");
  matches.finish();
  return grep_result_text(matches, errors);
}

}  // namespace

constinit const Tool kGrepTool = tool<&run_grep>("Grep", kGrepDescription, kReadOnly);

}  // namespace quenlow::services::tools
