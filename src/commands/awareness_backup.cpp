// The backup commands: export, import, clearing and the folder in the file manager.
#include <chrono>
#include <system_error>

#include "commands/awareness.h"
#include "core/app.h"
#include "db/pool.h"
#include "services/agent_files/agent_lookup.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/backup.h"
#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/memory_clear.h"
#include "services/agent_files/paths.h"
#include "services/workspace/mirrors.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::commands::agents {

namespace fs = std::filesystem;
namespace files = services::agent_files;

namespace {

// Export and import both take their places from here, so what is packed from a folder is restored
// to the same one. The members are filled by position: awareness folder, memory folder, user
// profile.
files::BackupPaths backup_paths(const fs::path& data, std::string_view agent_id) {
  return {files::agent_awareness_dir(data, agent_id), files::agent_dir(data, agent_id) / "memory",
          files::user_profile_path(data)};
}

}  // namespace

std::string export_awareness(core::App& app, db::Pool& pool, const ExportAwarenessArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path data = app_data_dir(app);
  // Has to run before the archive is written, so that the backup sees the folder as this call
  // leaves it.
  files::ensure_awareness_files(data, args.agent_id);
  // Read once and used for both the archive's name and its content, so the two cannot fall on
  // different seconds.
  const auto now = std::chrono::system_clock::now();
  const fs::path archive =
      fs::path(std::string(text::trim(args.target_dir))) / files::awareness_backup_name(now);
  files::write_awareness_backup(archive, backup_paths(data, args.agent_id), now);
  // The answer is text for the caller: a path with bytes that are not valid UTF-8 comes back
  // altered, while the archive itself keeps the exact name.
  return text::to_utf8_lossy(archive.native());
}

std::uint64_t import_awareness(core::App& app, db::Pool& pool, const ImportAwarenessArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path data = app_data_dir(app);
  const fs::path archive(std::string(text::trim(args.zip_path)));
  std::error_code ec;
  // A path of only white space is empty after trimming and gets the same refusal as a missing file
  // or a folder. The error_code keeps a failed lookup from throwing its own error.
  if (archive.empty() || !fs::is_regular_file(archive, ec)) throw files::Error("备份文件不存在");
  return files::restore_awareness_backup(archive, backup_paths(data, args.agent_id));
}

std::uint64_t clear_awareness_memory(core::App& app, db::Pool& pool, const AgentIdArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path data = app_data_dir(app);
  const std::uint64_t count = files::clear_awareness_memory(data, args.agent_id);
  // Runs after the clearing so that the workspace copy follows the cleared state; the count was
  // taken before and is not affected.
  services::workspace::sync_awareness_to_workspace(pool, data, args.agent_id);
  return count;
}

void open_awareness_dir(core::App& app, db::Pool& pool, const AgentIdArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path dir = files::agent_awareness_dir(app_data_dir(app), args.agent_id);
  // Opening a folder that does not exist would fail, so it is made first for an agent that has
  // none.
  files::create_dirs(dir);
  app.host().open_with_system(text::to_utf8_lossy(dir.native()));
}

}  // namespace quenlow::commands::agents
