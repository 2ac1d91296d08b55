#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "db/queries.h"
#include "services/tools/file_io.h"
#include "services/tools/schema.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/text/trim.h"

namespace quenlow::services::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDescription =
    "Load the full instructions (SKILL.md) of a skill by its id. The system prompt only "
    "contains a skill catalog (id + description); skill bodies are NOT preloaded.\n"
    "\n"
    "Usage:\n"
    "- When the user's request matches a skill in the catalog (e.g. editing a .docx/.xlsx/.pptx "
    "file, generating images, building generative UI pages), call this tool FIRST with that "
    "skill id, read the returned instructions, then follow them.\n"
    "- One call per skill is enough; the loaded content stays in the conversation context.\n"
    "- Do NOT load skills irrelevant to the current task.\n"
    "- Do NOT guess skill content without loading it.";

// Letters, digits, "-" and "_" (ASCII): always one plain path component.
bool is_skill_id(std::string_view id) {
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// The text of the first candidate folder's readable SKILL.md: the workspace's copy, then the
// application's.
std::optional<std::string> find_skill_text(const ToolContext& context, const std::string& id) {
  std::vector<fs::path> folders = {context.workspace_dir / ".work" / "skills" / id};
  if (!context.app.data_dir.empty()) folders.push_back(context.app.data_dir / "skills" / id);
  for (const fs::path& folder : folders) {
    const fs::path file = folder / "SKILL.md";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) continue;
    try {
      return read_text_file(file);
    } catch (const FileError&) {
      // A folder of that name or text that is not UTF-8: the next candidate.
    }
  }
  return std::nullopt;
}

class LoadSkillTool final : public Tool {
 public:
  std::string_view name() const override { return "load_skill"; }
  std::string_view description() const override { return kDescription; }
  json::Value input_schema() const override {
    return object_schema({{"skill_id", property("string",
                                                "技能 id（技能目录名），必须来自系统提示词技能目录"
                                                "中列出的 id，例如 "
                                                "docx、xlsx、pptx、image_generation、canvas")}},
                         {"skill_id"});
  }
  bool is_read_only() const override { return true; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const std::string* given = string_arg(args, "skill_id");
    const std::string id = given ? std::string(text::trim(*given)) : std::string();
    if (id.empty()) {
      throw ToolError(
          "skill_id is required（请传入技能 id，例如 \"docx\"，id 见系统提示词技能目录）");
    }
    if (!is_skill_id(id)) throw ToolError("无效的技能 id: " + id);

    std::optional<std::string> text = find_skill_text(context, id);
    if (!text) {
      throw ToolError(
          fmt::format("Skill '{}' not found. 请核对系统提示词技能目录中的技能 id。", id));
    }
    try {
      db::queries::add_agent_ref(context.pool, context.chat_id, "skill", id);
    } catch (const std::exception&) {
      // The reference is a note for the chat's panel; the skill still loads without it.
    }
    return std::move(*text);
  }
};

}  // namespace

const Tool& load_skill_tool() {
  static const LoadSkillTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
