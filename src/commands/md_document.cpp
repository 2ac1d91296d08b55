/*
 * Loads and saves the documents of the Markdown editor, choosing the storage by the target's
 * save_kind. The profile, memory and awareness kinds are files, while the style is kept in the
 * agent's database row. Small helpers check the target's optional fields when a kind needs them
 * and throw CommandError, so a bad target fails before its path is used. Saving memory or
 * awareness is followed by a sync of the agent's workspace, which has to come after the write to
 * see the new text.
 */
#include "commands/md_document.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "commands/command_error.h"
#include "db/pool.h"
#include "services/agent_files/agent_lookup.h"
#include "services/agent_files/agent_rows.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/prompt/style_presets.h"
#include "services/workspace/mirrors.h"
#include "support/text/trim.h"

namespace quenlow::commands::md_editor {

namespace fs = std::filesystem;
namespace files = services::agent_files;
using records::MdEditorTarget;

namespace {

constexpr std::string_view kClaudeFile = "CLAUDE.md";
constexpr std::string_view kMemoryFile = "memory.md";

bool is_blank(std::string_view text) {
  return text::trim(text).empty();
}

// The reference points into target, so it must not outlive it.
const std::string& agent_id(const MdEditorTarget& target) {
  if (!target.agent_id) throw CommandError("缺少智能体 id");
  return *target.agent_id;
}

// The agent id where it names a folder: one plain component without a drive colon.
const std::string& folder_agent_id(const MdEditorTarget& target) {
  // The id becomes a path component under the data folder, so it is checked before being joined. A
  // malformed id is reported as an agent that does not exist.
  const std::string& id = agent_id(target);
  if (!files::is_plain_component(id) || id.find(':') != std::string::npos) {
    throw CommandError("智能体不存在");
  }
  return id;
}

// A blank folder counts as unbound, but a usable one is returned untrimmed.
const std::string& workspace(const MdEditorTarget& target) {
  if (!target.workspace || is_blank(*target.workspace)) throw CommandError("未绑定工作目录");
  return *target.workspace;
}

// The last component of the path ("/" and "\" both separate); none for an empty path, one that
// ends in "..", or a name with a control character.
std::string file_name(const MdEditorTarget& target) {
  std::string_view last;
  std::string_view rest = target.path;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, cut);
    // Empty parts and "." are passed over, so "a/b\c.md/." yields c.md. The folders before the
    // name are discarded and do not affect where the file is stored.
    if (!part.empty() && part != ".") last = part;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (last.empty() || last == ".." || !files::is_plain_component(last)) {
    throw CommandError("无效的文件路径");
  }
  return std::string(last);
}

fs::path awareness_path(const fs::path& data, const MdEditorTarget& target) {
  // Called for its check alone: a CLAUDE.md target needs no id for its path, yet write_md_document
  // dereferences the id afterwards.
  agent_id(target);
  const std::string name = file_name(target);
  // With workspace /w, the path x/CLAUDE.md resolves to /w/CLAUDE.md, whereas x/notes.md lands in
  // the agent's awareness folder. The comparison is case-sensitive.
  if (name == kClaudeFile) return fs::path(workspace(target)) / kClaudeFile;
  return files::agent_awareness_dir(data, folder_agent_id(target)) / name;
}

fs::path memory_folder(const fs::path& data, const MdEditorTarget& target) {
  const std::string& id = folder_agent_id(target);
  // The path depends on both agent and workspace, so one agent has separate memory for differing
  // workspace keys.
  return files::agent_memory_path(data, id, files::workspace_key(workspace(target)));
}

// The file's text; the empty text when nothing is at the path.
std::string read_file_or_empty(const fs::path& path) {
  struct stat st {};
  // Only ENOENT counts as an empty document, which includes a dangling link because stat follows
  // links. Other failures, such as denied access, go on to read_text_file instead of appearing as
  // empty text.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return "";
  return files::read_text_file(path);
}

std::string read_style(db::Pool& pool, const MdEditorTarget& target) {
  const db::Agent agent = files::require_agent(pool, agent_id(target));
  // The agent's own text wins over its preset; a blank text falls back to the preset, and an
  // unknown preset gives an empty document.
  if (!is_blank(agent.style_prompt)) return agent.style_prompt;
  const auto* preset = services::prompt::find_style_preset(agent.style_preset);
  return preset ? std::string(preset->style_text) : "";
}

}  // namespace

std::string read_md_document(const fs::path& data, db::Pool& pool, const MdEditorTarget& target) {
  const std::string& kind = target.save_kind;
  if (kind == "user_profile") return read_file_or_empty(files::user_profile_path(data));
  if (kind == "mid_memory") {
    return files::read_utf8_file(memory_folder(data, target) / kMemoryFile).value_or("");
  }
  if (kind == "awareness") return read_file_or_empty(awareness_path(data, target));
  if (kind == "style") return read_style(pool, target);
  throw CommandError("未知的文档类型：" + kind);
}

void write_md_document(const fs::path& data, db::Pool& pool, const MdEditorTarget& target,
                       std::string_view content) {
  const std::string& kind = target.save_kind;
  if (kind == "user_profile") {
    files::write_file(files::user_profile_path(data), content);
  } else if (kind == "mid_memory") {
    const fs::path folder = memory_folder(data, target);
    // The folder may not exist yet when memory is first saved for this workspace.
    files::create_dirs(folder);
    files::write_file(folder / kMemoryFile, content);
    // Dereferencing agent_id is valid here because memory_folder has already thrown if it was
    // missing.
    services::workspace::sync_awareness_to_workspace(pool, data, *target.agent_id);
  } else if (kind == "awareness") {
    // No folder is made: a removed awareness or workspace folder fails the write.
    files::write_file(awareness_path(data, target), content);
    services::workspace::sync_awareness_to_workspace(pool, data, *target.agent_id);
  } else if (kind == "style") {
    // The preset is cleared together with storing the text. If it stayed, saving a blank style
    // would make read_style return the old preset's text again.
    files::update_agent_row(pool, agent_id(target), [&](db::Agent& agent) {
      agent.style_preset.clear();
      agent.style_prompt = std::string(content);
    });
  } else {
    throw CommandError("未知的保存类型：" + kind);
  }
}

}  // namespace quenlow::commands::md_editor
