// The Glob tool: files by glob pattern, sorted, capped at 200.
#include <nlohmann/json.hpp>

#include "services/tools/glob_search.h"
#include "services/tools/schema.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

class GlobTool final : public Tool {
 public:
  std::string_view name() const override { return "Glob"; }
  std::string_view description() const override {
    return "Finds files matching a glob pattern. Supports patterns like **/*.rs, src/**/*.ts. "
           "Returns a sorted list of matching file paths. Respects .gitignore by default.";
  }
  json::Value input_schema() const override {
    return object_schema(
        {{"pattern", property("string",
                              "The glob pattern to match files against (e.g. **/*.rs, "
                              "src/**/*.ts)")},
         {"path",
          property("string",
                   "The directory to search in. Defaults to the current working directory.")}},
        {"pattern"});
  }
  bool is_read_only() const override { return true; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const std::string* pattern = string_arg(args, "pattern");
    if (pattern == nullptr) throw ToolError("pattern is required");
    const std::string* path = string_arg(args, "path");
    std::string folder = path ? *path : text::to_utf8_lossy(context.workspace_dir.string());
    GlobListing listing = glob_files(*pattern, folder, &context.cancel);
    if (context.cancel.is_cancelled()) throw ToolError("Glob cancelled");
    return glob_result_text(listing);
  }
};

}  // namespace

const Tool& glob_tool() {
  static const GlobTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
