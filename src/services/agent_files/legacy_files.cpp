#include "services/agent_files/legacy_files.h"

#include <optional>
#include <string_view>

#include "db/bound_workspace.h"
#include "db/decode.h"
#include "db/queries.h"
#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "support/log/logger.h"
#include "support/text/trim.h"

namespace quenlow::services::agent_files {

namespace fs = std::filesystem;

namespace {

bool is_blank(std::string_view text) {
  return text::trim(text).empty();
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The source's text when it can be read and is not blank.
std::optional<std::string> usable_text(const fs::path& source) {
  auto text = read_utf8_file(source);
  if (!text || is_blank(*text)) return std::nullopt;
  return text;
}

// Writes `text` to `target`; true when it was written.
bool try_write(const fs::path& target, std::string_view text) {
  try {
    write_file(target, text);
    return true;
  } catch (const Error&) {
    return false;
  }
}

class LegacyCopier {
 public:
  explicit LegacyCopier(const fs::path& app_data_dir)
      : app_data_dir_(app_data_dir),
        awareness_dir_(agent_awareness_dir(app_data_dir, db::queries::kBuiltinAgentId)) {}

  void prepare() const { create_dirs(awareness_dir_); }

  void copy_from(const fs::path& workspace) {
    copy_awareness(workspace / "SOUL.md", awareness_dir_ / "soul.md");
    copy_awareness(workspace / "AGENTS.md", awareness_dir_ / "agents.md");
    copy_user_profile(workspace / "USER.md");
    copy_memory(workspace);
  }

  std::size_t copied() const { return copied_; }

 private:
  void copy_awareness(const fs::path& source, const fs::path& target) {
    if (!is_file(source) || path_exists(target)) return;
    write_counted(target, usable_text(source));
  }

  void copy_user_profile(const fs::path& source) {
    if (!is_file(source)) return;
    const auto profile = user_profile_path(app_data_dir_);
    // A profile that exists but cannot be read is the user's and stays as it is.
    if (path_exists(profile)) {
      const auto current = read_utf8_file(profile);
      if (!current || !is_blank(*current)) return;
    }
    write_counted(profile, usable_text(source));
  }

  void copy_memory(const fs::path& workspace) {
    const auto source = workspace / ".work" / "MEMORY.md";
    if (!is_file(source)) return;
    const auto memory_dir = agent_memory_path(app_data_dir_, db::queries::kBuiltinAgentId,
                                              workspace_key(workspace.native()));
    const auto target = memory_dir / "memory.md";
    if (path_exists(target)) return;
    create_dirs(memory_dir);  // a failure ends the whole carry-over
    write_counted(target, usable_text(source));
  }

  void write_counted(const fs::path& target, const std::optional<std::string>& text) {
    if (text && try_write(target, *text)) ++copied_;
  }

  fs::path app_data_dir_;
  fs::path awareness_dir_;
  std::size_t copied_ = 0;
};

}  // namespace

std::vector<std::string> legacy_workspace_folders(db::Connection& connection) {
  auto folders =
      connection
          .prepare(
              "SELECT DISTINCT work_dir FROM chats WHERE work_dir IS NOT NULL AND work_dir != ''")
          .fetch_all(
              [](const db::Row& row) { return db::get_at<std::optional<std::string>>(row, 0); });
  std::vector<std::string> out;
  for (auto& folder : folders) {
    if (folder) out.push_back(std::move(*folder));
  }
  if (auto bound = db::queries::bound_workspace(connection)) out.push_back(std::move(*bound));
  return out;
}

std::size_t migrate_legacy_files(db::Connection& connection, const fs::path& app_data_dir) {
  const auto folders = legacy_workspace_folders(connection);
  LegacyCopier copier(app_data_dir);
  copier.prepare();
  for (const auto& folder : folders) {
    const fs::path workspace(folder);
    std::error_code ec;
    if (!fs::is_directory(workspace, ec)) continue;
    copier.copy_from(workspace);
  }
  if (copier.copied() >= 1) {
    log::logger("quenlow::services::agents")
        ->info("legacy awareness/memory migrated: {} files", copier.copied());
  }
  return copier.copied();
}

}  // namespace quenlow::services::agent_files
