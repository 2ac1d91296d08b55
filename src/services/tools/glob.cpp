// The Glob tool: files by glob pattern, sorted, capped at 200.
#include "services/tools/glob_search.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kGlobDescription =
    "Finds files matching a glob pattern. Supports patterns like **/*.rs, src/**/*.ts. Returns a "
    "sorted list of matching file paths. Respects .gitignore by default.";

struct GlobArgs {
  std::string pattern;
  // Absent means the workspace folder, which glob fills in.
  std::optional<std::string> path;

  static constexpr auto json_record() {
    return json::record(
        "GlobArgs",
        json::field("pattern", &GlobArgs::pattern)
            .describe("The glob pattern to match files against (e.g. **/*.rs, src/**/*.ts)")
            .required("pattern is required"),
        json::field("path", &GlobArgs::path)
            .describe("The directory to search in. Defaults to the current working directory."));
  }
};

// Leaves the search to glob_files and the wording to glob_result_text. A malformed pattern
// surfaces as the ToolError thrown by glob_files, which passes through unchanged.
std::string glob(const GlobArgs& args, const ToolContext& context) {
  const std::string folder =
      args.path ? *args.path : text::to_utf8_lossy(context.workspace_dir.string());
  GlobListing listing = glob_files(args.pattern, folder, &context.cancel);
  // Has to come after the search: the listing has no mark for a cancelled one, so the few paths
  // found by then, or the text saying that none were found, would read like a full answer.
  if (context.cancel.is_cancelled()) throw ToolError("Glob cancelled");
  return glob_result_text(listing);
}

}  // namespace

constinit const Tool kGlobTool = tool<&glob>("Glob", kGlobDescription, kReadOnly);

}  // namespace quenlow::services::tools
