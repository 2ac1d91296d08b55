/*
 * Brings the built-in skills in the data folder up to date with those shipped beside the program.
 * Seeding finds the source root, takes a file lock in the target folder, then compares the two
 * manifest versions of each skill and copies the folder unless both are known and equal. A skill
 * that fails is logged and the next one still gets its turn.
 */
#include "commands/skill_seeding.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "core/app.h"
#include "services/skills/skill_loader.h"
#include "support/json/error.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/process/program_search.h"

namespace quenlow::commands::skills {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "quenlow::commands::skills";

// The system's message and number, for example "No such file or directory (os error 2)" on Linux.
std::string error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// Follows symbolic links, so a link whose target is gone counts as absent, as does a path that
// cannot be examined.
bool entry_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Holds an exclusive lock on a file of the skills folder, so seedings of one data folder (the
// start-up task, list_skills calls, other processes) never copy over each other.
class SeedingLock {
 public:
  explicit SeedingLock(const fs::path& skills_dir) {
    std::error_code ignored;
    // The lock file needs its folder first. An error can be ignored here because the open below
    // then fails too and leaves `fd_` negative.
    fs::create_directories(skills_dir, ignored);
    // Close-on-exec matters: a child program that inherited the descriptor would keep the lock
    // held after this object is gone.
    fd_ = ::open((skills_dir / ".seeding.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // Waits until the current holder is done; a signal that interrupts the wait only starts it
      // again. Each object opens the file itself, so the lock also separates threads of one
      // process.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  // Not copyable, since two owners would close the same descriptor.
  SeedingLock(const SeedingLock&) = delete;
  SeedingLock& operator=(const SeedingLock&) = delete;
  ~SeedingLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }

 private:
  int fd_ = -1;
};

// A manifest's "version" when it is a string; the rest of the manifest is not kept.
struct ManifestVersion {
  std::optional<std::string> version;
  static constexpr auto json_record() {
    return json::record("ManifestVersion",
                        json::field("version", &ManifestVersion::version, json::kLenient));
  }
};

}  // namespace

std::optional<fs::path> resource_dir() {
  auto program = process::current_executable();
  if (!program) return std::nullopt;
  return program->parent_path() / "resources";
}

fs::path resolve_skills_resource_dir(const fs::path& resources) {
  fs::path up = resources / "_up_" / "skills";
  if (entry_exists(up)) return up;
  return resources / "skills";
}

std::optional<std::string> read_manifest_version(const fs::path& folder) {
  auto read = services::skills::read_utf8_file(folder / "manifest.json");
  if (!read.ok) return std::nullopt;
  try {
    return json::read_lenient<ManifestVersion>(read.text).version;
  } catch (const json::Error&) {
    // No version never equals another, so a folder with a broken manifest is copied again.
    return std::nullopt;
  }
}

std::optional<std::string> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  fs::create_directories(destination, error);
  if (error) return error_text(error);
  fs::directory_iterator entries(source, error);
  if (error) return error_text(error);
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) break;  // a listing that fails part way counts as done
    const fs::path target = destination / entry->path().filename();
    // The link itself is examined, not its target, so a link to a folder is not descended into and
    // cannot cause endless recursion. It goes to copy_file instead, which follows links: a linked
    // file is copied by content, a linked folder gives an error.
    fs::file_status status = fs::symlink_status(entry->path(), error);
    if (error) return error_text(error);
    if (fs::is_directory(status)) {
      if (auto failed = copy_dir_recursive(entry->path(), target)) return failed;
      continue;
    }
    fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing, error);
    if (error) return error_text(error);
  }
  return std::nullopt;
}

void seed_builtin_skills_from(const fs::path& source_root, const fs::path& data_dir) {
  auto log = log::logger(kLogTarget);
  const fs::path target_root = data_dir / "skills";
  // Held until the function returns and taken before any version is read, so a seeding that had to
  // wait sees the versions the previous one installed and skips those skills.
  SeedingLock lock(target_root);
  for (std::string_view id : kBuiltinSkillIds) {
    const fs::path source = source_root / id;
    // Without SKILL.md the source is no usable skill; an installed copy is left as it is.
    if (!entry_exists(source / "SKILL.md")) {
      log->warn("builtin skill source missing: {}", source.string());
      continue;
    }
    const fs::path destination = target_root / id;
    auto source_version = read_manifest_version(source);
    auto installed_version = read_manifest_version(destination);
    // Versions are compared as text for equality, not for order: shipped "1.0" replaces installed
    // "1.1". If either is missing, the folder is copied on every seeding.
    if (source_version && installed_version && *source_version == *installed_version) continue;
    if (auto failed = copy_dir_recursive(source, destination)) {
      log->warn("seed builtin skill {} failed: {}", id, *failed);
    } else {
      log->info("seeded/updated builtin skill {}", id);
    }
  }
}

std::optional<std::string> seed_builtin_skills(core::App& app) {
  if (app.data_dir().empty()) return std::string("failed to resolve app data dir");
  seed_builtin_skills_from(resolve_skills_resource_dir(resource_dir().value_or(fs::path())),
                           app.data_dir());
  // Skills that could not be copied were only logged, so the answer is none for them too.
  return std::nullopt;
}

}  // namespace quenlow::commands::skills
