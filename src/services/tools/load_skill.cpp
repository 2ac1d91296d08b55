/*
 * Answers a skill id with the text of that skill's SKILL.md. The id is trimmed and checked before
 * it becomes part of a path, then looked up in the workspace and after that in the application's
 * data folder, so a workspace copy takes the place of the application's. Only when a text was
 * found is the skill noted against the chat, and a failure of that note does not fail the call.
 */
#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "db/queries.h"
#include "services/tools/file_io.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/text/trim.h"

namespace quenlow::services::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLoadSkillDescription =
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
  // An empty id would pass this loop, so load_skill refuses it beforehand. "." and "/" are not in
  // the set, which keeps ids such as "../x" from leading out of the skills folder.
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
  // Left out when data_dir is empty, since the path would then be relative and depend on the
  // process's current directory.
  if (!context.app.data_dir.empty()) folders.push_back(context.app.data_dir / "skills" / id);
  for (const fs::path& folder : folders) {
    const fs::path file = folder / "SKILL.md";
    struct stat info {};
    // A missing file is the usual case for the first candidate, so it is passed over without an
    // exception.
    if (::stat(file.c_str(), &info) != 0) continue;
    try {
      return read_text_file(file);
    } catch (const FileError&) {
      // A folder of that name or text that is not UTF-8: the next candidate.
    }
  }
  return std::nullopt;
}

constexpr std::string_view kSkillIdRequired =
    "skill_id is required（请传入技能 id，例如 \"docx\"，id 见系统提示词技能目录）";

struct LoadSkillArgs {
  std::string skill_id;

  static constexpr auto json_record() {
    return json::record("LoadSkillArgs",
                        json::field("skill_id", &LoadSkillArgs::skill_id)
                            .describe("技能 id（技能目录名），必须来自系统提示词技能目录中列出的 "
                                      "id，例如 docx、xlsx、pptx、image_generation、canvas")
                            .required(kSkillIdRequired));
  }
};

std::string load_skill(const LoadSkillArgs& args, const ToolContext& context) {
  // The trimmed id is used from here on, for the path, the messages and the stored reference: "
  // docx " loads "docx".
  const std::string id(text::trim(args.skill_id));
  if (id.empty()) throw ToolError(std::string(kSkillIdRequired));
  if (!is_skill_id(id)) throw ToolError("无效的技能 id: " + id);

  std::optional<std::string> text = find_skill_text(context, id);
  // Reached both when no candidate exists and when those that exist could not be read; the caller
  // gets the same message for either.
  if (!text) {
    throw ToolError(fmt::format("Skill '{}' not found. 请核对系统提示词技能目录中的技能 id。", id));
  }
  try {
    db::queries::add_agent_ref(context.pool, context.chat_id, "skill", id);
  } catch (const std::exception&) {
    // The reference is a note for the chat's panel; the skill still loads without it.
  }
  // The move is needed to avoid a copy: *text is an expression on the optional, not a local
  // variable that a return would move by itself.
  return std::move(*text);
}

}  // namespace

constinit const Tool kLoadSkillTool =
    tool<&load_skill>("load_skill", kLoadSkillDescription, kReadOnly);

}  // namespace quenlow::services::tools
