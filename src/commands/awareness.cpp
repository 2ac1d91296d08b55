/*
 * Reads and writes an agent's awareness files, voice file and per-workspace memory, and the user
 * profile. The agent commands check the id with require_agent before they touch a file, then
 * derive the path from the data folder and that id. Those that write finish with
 * sync_awareness_to_workspace, which has to come after the write to pick up the new text. The two
 * profile functions take no agent and do neither step. app_data_dir is the common source of the
 * data folder and throws when there is none.
 */
#include "commands/awareness.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <optional>
#include <system_error>

#include "core/app.h"
#include "db/bound_workspace.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/agent_files/agent_lookup.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/templates.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/mirrors.h"
#include "support/text/trim.h"
#include "support/time/utc_format.h"

namespace quenlow::commands::agents {

namespace fs = std::filesystem;
namespace files = services::agent_files;
using services::workspace::sync_awareness_to_workspace;

namespace {

constexpr std::string_view kClaudeFile = "CLAUDE.md";
constexpr std::string_view kClaudeLabel = "外部兼容指引";
constexpr std::string_view kMemoryFile = "memory.md";

// The entry of one listed file: its size and last write in UTC, or 0 and "" when its
// information cannot be read.
records::AwarenessFileEntry file_entry(const fs::path& path, std::string_view file,
                                       std::string_view label) {
  // The size and time start at their fallback values, so a failed stat needs no branch of its own
  // and the file still gets an entry.
  records::AwarenessFileEntry entry{std::string(file), std::string(label), 0, ""};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    entry.size = static_cast<std::uint64_t>(st.st_size);
    // Only whole seconds are taken from the write time and the format stops at minutes: a write at
    // 09:05:59 UTC shows as 09:05.
    entry.modified_at = timefmt::format_utc(
        std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec), "%Y-%m-%d %H:%M");
  }
  return entry;
}

// The bound workspace's CLAUDE.md when it is a regular file.
std::optional<fs::path> bound_claude_file(db::Pool& pool) {
  std::optional<std::string> setting;
  try {
    setting = db::queries::bound_workspace(pool);
  } catch (const db::Error&) {
    // A database error counts as no bound workspace, so the list of the agent's own files still
    // comes back, just without this entry.
    return std::nullopt;
  }
  if (!setting) return std::nullopt;
  fs::path path = fs::path(*setting) / kClaudeFile;
  std::error_code ec;
  // The error_code overload reports false instead of throwing, so a missing file, a folder of that
  // name and an unreachable path all end as nullopt.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

// The agent's memory folder of the workspace, as the caller wrote it (trimmed).
fs::path memory_folder(const fs::path& data, std::string_view agent_id,
                       std::string_view workspace) {
  // Reading and writing both build the folder here, so they agree on the key. Trimming comes
  // before the key is made: " /work/a " and "/work/a" lead to the same folder.
  return files::agent_memory_path(data, agent_id, files::workspace_key(text::trim(workspace)));
}

}  // namespace

fs::path app_data_dir(const core::App& app) {
  // An empty path must not get further, because joining onto it would give paths relative to the
  // current folder.
  if (app.data_dir().empty()) throw files::Error("failed to resolve app data dir");
  return app.data_dir();
}

std::vector<records::AwarenessFileEntry> list_awareness_files(core::App& app, db::Pool& pool,
                                                              const AgentIdArgs& args) {
  const fs::path data = app_data_dir(app);
  files::require_agent(pool, args.agent_id);
  files::ensure_awareness_files(data, args.agent_id);
  const fs::path dir = files::agent_awareness_dir(data, args.agent_id);
  std::vector<records::AwarenessFileEntry> entries;
  // The entries follow the order of the template table, with the template's title as label. A file
  // that cannot be read keeps its place with size 0.
  for (const auto& entry : files::kAwarenessTemplates) {
    entries.push_back(file_entry(dir / entry.file, entry.file, entry.title));
  }
  // Comes last and depends on the bound workspace, not on the agent, so two agents see the same
  // entry here.
  if (const auto claude = bound_claude_file(pool)) {
    entries.push_back(file_entry(*claude, kClaudeFile, kClaudeLabel));
  }
  return entries;
}

std::string read_awareness_file(core::App& app, db::Pool& pool, const AwarenessFileArgs& args) {
  const fs::path data = app_data_dir(app);
  files::require_agent(pool, args.agent_id);
  files::ensure_awareness_files(data, args.agent_id);
  // The name given by the caller goes through resolve_awareness_file rather than being joined to a
  // folder here; save_awareness_file uses the same resolver, so a name means the same path in
  // both.
  return files::read_text_file(files::resolve_awareness_file(data, pool, args.agent_id, args.file));
}

void save_awareness_file(core::App& app, db::Pool& pool, const SaveAwarenessFileArgs& args) {
  const fs::path data = app_data_dir(app);
  files::require_agent(pool, args.agent_id);
  const fs::path path = files::resolve_awareness_file(data, pool, args.agent_id, args.file);
  // The folder is taken from the resolved path, not assumed to be the agent's own. A bare file
  // name has no parent, and then there is no folder to make.
  if (path.has_parent_path()) files::create_dirs(path.parent_path());
  files::write_file(path, args.content);
  sync_awareness_to_workspace(pool, data, args.agent_id);
}

void reset_awareness_file(core::App& app, db::Pool& pool, const AwarenessFileArgs& args) {
  files::require_agent(pool, args.agent_id);
  // Stays null unless the name equals a template's file name exactly; the refusal below then
  // happens before anything is written.
  const files::AwarenessTemplate* chosen = nullptr;
  for (const auto& entry : files::kAwarenessTemplates) {
    if (entry.file == args.file) chosen = &entry;
  }
  if (chosen == nullptr) throw files::Error("该文件不支持重置");
  const fs::path data = app_data_dir(app);
  // The folder is not made here: a removed awareness folder fails the write.
  files::write_file(files::agent_awareness_dir(data, args.agent_id) / chosen->file,
                    chosen->content);
  sync_awareness_to_workspace(pool, data, args.agent_id);
}

std::string read_voice_memory(core::App& app, db::Pool& pool, const AgentIdArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path path = files::agent_awareness_dir(app_data_dir(app), args.agent_id) / "voice.md";
  // Unlike read_awareness_file, this does not call ensure_awareness_files first, so an unreadable
  // voice file answers as empty text.
  return files::read_utf8_file(path).value_or("");
}

void write_voice_memory(core::App& app, db::Pool& pool, const WriteVoiceMemoryArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path data = app_data_dir(app);
  const fs::path dir = files::agent_awareness_dir(data, args.agent_id);
  // Made first so that the write also works for an agent whose awareness folder does not exist
  // yet.
  files::create_dirs(dir);
  files::write_file(dir / "voice.md", args.content);
  sync_awareness_to_workspace(pool, data, args.agent_id);
}

std::string read_user_profile(core::App& app) {
  // The path depends on the data folder alone, so one profile is shared by all agents.
  return files::read_utf8_file(files::user_profile_path(app_data_dir(app))).value_or("");
}

void write_user_profile(core::App& app, const WriteUserProfileArgs& args) {
  files::write_file(files::user_profile_path(app_data_dir(app)), args.content);
}

std::string read_mid_memory(core::App& app, db::Pool& pool, const AgentWorkspaceArgs& args) {
  const fs::path data = app_data_dir(app);
  files::require_agent(pool, args.agent_id);
  const fs::path path = memory_folder(data, args.agent_id, args.workspace) / kMemoryFile;
  // A workspace with no memory written yet answers with empty text, not an error.
  return files::read_utf8_file(path).value_or("");
}

void write_mid_memory(core::App& app, db::Pool& pool, const WriteMidMemoryArgs& args) {
  const fs::path data = app_data_dir(app);
  files::require_agent(pool, args.agent_id);
  const fs::path dir = memory_folder(data, args.agent_id, args.workspace);
  // The folder is specific to this agent and workspace, so the first write for a new pair has to
  // create it.
  files::create_dirs(dir);
  files::write_file(dir / kMemoryFile, args.content);
  sync_awareness_to_workspace(pool, data, args.agent_id);
}

}  // namespace quenlow::commands::agents
