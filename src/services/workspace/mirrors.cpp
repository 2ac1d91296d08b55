/*
 * Keeps an agent's text files in two places, the application data folder and a workspace.
 * push_agent_mirrors overwrites the workspace copies from the data folder; pull_agent_mirrors goes
 * the other way and fills gaps only. Both reach the workspace through the handles of
 * agent_mirror_folder and use plain paths for the data folder. sync_awareness_to_workspace wraps
 * the push for callers that must not fail. Agent ids become folder names, so they have to be
 * checked as plain components before a push or pull.
 */
#include "services/workspace/mirrors.h"

#include <optional>
#include <string>
#include <system_error>

#include "db/bound_workspace.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/folder_handle.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/templates.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/paths.h"
#include "support/log/logger.h"
#include "support/text/trim.h"

namespace quenlow::services::workspace {

namespace fs = std::filesystem;
using agent_files::EntryKind;
using agent_files::FolderHandle;

namespace {

constexpr std::string_view kMirrorsLogTarget = "quenlow::services::workspace";
constexpr std::string_view kMemoryFile = "memory.md";

bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// True when anything is at `path`, a dangling link included.
bool occupied(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // Only a clear "no such file" counts as free. Any other error, such as a denied permission,
  // counts as occupied, so a pull does not write where it cannot see.
  return ec ? ec != std::errc::no_such_file_or_directory : fs::exists(status);
}

// {ws}/.quenlow/agents/{id}, created when `create`; none when missing or reached through a link.
std::optional<FolderHandle> agent_mirror_folder(const fs::path& workspace,
                                                std::string_view agent_id, bool create) {
  std::optional<FolderHandle> folder = FolderHandle::open(workspace);
  // Each folder is opened from the handle of the one above, one name at a time, so that a link at
  // any level is noticed; a joined path would pass through it.
  for (const std::string_view name :
       {std::string_view(".quenlow"), std::string_view("agents"), agent_id}) {
    if (create) {
      folder = folder->child(name, true);
    } else {
      folder = folder->try_child(name, false);
      if (!folder) return std::nullopt;
    }
  }
  return folder;
}

// Writes `text` over `name` in `folder`; a failure is logged and passed over (the data folder
// keeps the original, and the next sync tries again).
void try_replace(const FolderHandle& folder, std::string_view name, std::string_view text) {
  try {
    folder.replace_file(name, text);
  } catch (const agent_files::Error& error) {
    log::logger(kMirrorsLogTarget)->warn("mirror {} not written: {}", name, error.what());
  }
}

// Writes a pulled text where nothing is; a failure is logged and passed over (the workspace
// keeps its copy, and the next pull tries again).
void try_fill(const fs::path& target, std::string_view text) {
  try {
    agent_files::write_new_file(target, text);
  } catch (const agent_files::Error& error) {
    log::logger(kMirrorsLogTarget)
        ->warn("{} not filled from the workspace: {}", target.string(), error.what());
  }
}

std::optional<std::string> pullable_text(const FolderHandle& folder, std::string_view name) {
  std::optional<std::string> text = folder.read_regular_text(name);
  // Trimming only decides whether the text is blank. What is returned keeps its outer whitespace,
  // so the restored file matches the mirror.
  if (!text || text::trim(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace

void push_agent_mirrors(const fs::path& workspace, const fs::path& app_data_dir,
                        std::string_view agent_id, std::string_view key) {
  // With `create` set, the function has no path that returns none: it gives a folder or throws.
  // That makes the dereference valid.
  const FolderHandle agent_folder = *agent_mirror_folder(workspace, agent_id, true);
  const FolderHandle awareness = agent_folder.child("awareness", true);
  const fs::path awareness_dir = agent_files::agent_awareness_dir(app_data_dir, agent_id);
  for (const auto& entry : agent_files::kAwarenessTemplates) {
    const fs::path source = awareness_dir / entry.file;
    // A missing source is skipped and its mirror is not deleted, so an older mirror stays
    // available for a later pull.
    if (!regular_file(source)) continue;
    if (const auto text = agent_files::read_utf8_file(source)) {
      try_replace(awareness, entry.file, *text);
    }
  }
  const fs::path memory = agent_files::agent_memory_path(app_data_dir, agent_id, key) / kMemoryFile;
  // Returning early is fine only because memory.md comes last; a file added after it would be
  // skipped as well.
  if (!regular_file(memory)) return;
  if (const auto text = agent_files::read_utf8_file(memory)) {
    try_replace(agent_folder, kMemoryFile, *text);
  }
}

void pull_agent_mirrors(const fs::path& workspace, const fs::path& app_data_dir,
                        std::string_view agent_id, std::string_view key) {
  const std::optional<FolderHandle> agent_folder = agent_mirror_folder(workspace, agent_id, false);
  if (!agent_folder) return;
  // A missing awareness folder skips only its own files; memory.md is still tried below.
  if (const std::optional<FolderHandle> awareness = agent_folder->try_child("awareness", false)) {
    const fs::path awareness_dir = agent_files::agent_awareness_dir(app_data_dir, agent_id);
    for (const auto& entry : agent_files::kAwarenessTemplates) {
      const fs::path target = awareness_dir / entry.file;
      // Checked before anything is created, so an agent with nothing to pull gets no folder.
      if (awareness->kind(entry.file) != EntryKind::kRegular || occupied(target)) continue;
      agent_files::create_dirs(awareness_dir);
      // The target may have appeared since the check above. try_fill creates a new file instead of
      // replacing one, so that newer text wins.
      if (const auto text = pullable_text(*awareness, entry.file)) try_fill(target, *text);
    }
  }
  // The key selects the memory that belongs to this workspace, so a push and a pull must be given
  // the same key to meet at the same file.
  const fs::path memory_dir = agent_files::agent_memory_path(app_data_dir, agent_id, key);
  const fs::path target = memory_dir / kMemoryFile;
  if (agent_folder->kind(kMemoryFile) != EntryKind::kRegular || occupied(target)) return;
  agent_files::create_dirs(memory_dir);
  if (const auto text = pullable_text(*agent_folder, kMemoryFile)) try_fill(target, *text);
}

// Being noexcept, this would end the program if an exception left it, so the outer try has to
// cover the whole body, including the queries and the push.
void sync_awareness_to_workspace(const db::Pool& pool, const fs::path& app_data_dir,
                                 std::string_view agent_id) noexcept {
  try {
    std::optional<std::string> setting;
    try {
      setting = db::queries::bound_workspace(pool);
    } catch (const std::exception&) {
      return;
    }
    if (!setting) return;
    const fs::path workspace(*setting);
    std::error_code ec;
    // An empty setting is not a directory either, so a blank value stops here.
    if (!fs::is_directory(workspace, ec)) return;
    try {
      ensure_quenlow_structure(workspace);
    } catch (const agent_files::Error& error) {
      log::logger(kMirrorsLogTarget)->warn("ensure_quenlow_structure failed: {}", error.what());
      return;
    }
    bool known = false;
    // The folders were made before this lookup, so an unknown agent still leaves the workspace
    // with its .quenlow structure, only without mirrors.
    for (const db::Agent& agent : db::queries::list_agents(pool)) known |= agent.id == agent_id;
    if (!known || !agent_files::is_plain_component(agent_id)) return;
    push_agent_mirrors(workspace, app_data_dir, agent_id,
                       agent_files::workspace_key(workspace.native()));
  } catch (const std::exception&) {
    // The mirror is a convenience: the caller's own write has succeeded.
  }
}

}  // namespace quenlow::services::workspace
