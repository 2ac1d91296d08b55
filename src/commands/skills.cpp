/*
 * Lists, enables and disables the skills in the data folder, and refuses online installation.
 * Whether a skill is off is kept on disk as a marker file in its folder, so toggling touches that
 * file alone. Failures are thrown as SkillCommandError, whose text the caller sees.
 */
#include "commands/skills.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/skill_seeding.h"
#include "core/app.h"
#include "core/command.h"
#include "services/skills/skill_loader.h"
#include "support/file/error_text.h"
#include "support/log/logger.h"

namespace quenlow::commands::skills {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSkillsLogTarget = "quenlow::commands::skills";

// One plain folder name directly inside the skills folder.
bool names_one_folder(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (char c : id) {
    // Compared as unsigned, because where char is signed the bytes of a UTF-8 name such as 0xE6
    // would be negative, fall below 0x20 and be refused.
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

const fs::path& data_dir_of(core::App& app) {
  if (app.data_dir().empty()) throw SkillCommandError("failed to resolve app data dir");
  return app.data_dir();
}

// Writes "1" to `marker`, replacing what it held.
void write_marker(const fs::path& marker) {
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0 && ::write(fd, "1", 1) == 1;
  // Saved before close, which may overwrite errno. An error from close counts only when the write
  // succeeded, so the first failure is the one reported.
  int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) {
    error = errno;
    written = false;
  }
  if (!written) {
    throw SkillCommandError(file::os_error_text(error));
  }
}

}  // namespace

constexpr core::CommandSpec kCommands[] = {
    core::command<&list_skills>("list_skills", core::kAsync),
    core::command<&toggle_skill>("toggle_skill", core::kAsync),
    core::command<&install_skill>("install_skill", core::kAsync),
};

std::vector<records::SkillInfo> list_skills(core::App& app) {
  // Seeding comes first, so that a new data folder already lists the built-in skills.
  if (auto error = seed_builtin_skills(app)) throw SkillCommandError(*error);
  std::vector<records::SkillInfo> infos;
  for (const auto& skill : services::skills::load_skills(data_dir_of(app))) {
    infos.push_back(services::skills::skill_info(skill));
  }
  return infos;
}

void toggle_skill(core::App& app, const ToggleSkillArgs& args) {
  const fs::path& data_dir = data_dir_of(app);
  const bool named = names_one_folder(args.id);
  // The id joins the path only after the check, so "../x" never becomes part of it.
  const fs::path folder = data_dir / "skills" / (named ? args.id : std::string());
  const fs::path marker = folder / ".disabled";
  if (args.enabled) {
    if (named) ::unlink(marker.c_str());  // no marker, no folder, a folder as marker: all fine
    return;
  }
  struct stat info {};
  // A refused id must stop here, since `folder` is then the skills folder itself, which may well
  // exist. A plain file with the skill's name passes this test, but opening the marker beneath it
  // fails.
  if (!named || ::stat(folder.c_str(), &info) != 0) throw SkillCommandError("技能不存在");
  write_marker(marker);
}

void install_skill(const InstallSkillArgs& args) {
  log::logger(kSkillsLogTarget)->warn("install_skill not implemented, url={}", args.url);
  throw SkillCommandError("在线安装暂未开放");
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::skills
