/*
 * Replaces the folder of the running program with an unpacked package and clears away what
 * interrupted installs left beside it. The new version is unpacked into a sibling of the program
 * folder, checked, and swapped in by renaming, so the program folder is not touched until the
 * package has proved usable. Sibling names follow one pattern and a working install holds its
 * entry locked; the clean-up relies on both to tell leftovers from entries in use.
 */
#include "services/updater/install_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "services/updater/package_unpack.h"
#include "services/updater/update_error.h"
#include "support/file/held_file.h"
#include "support/log/logger.h"

namespace quenlow::services::updater {
namespace {

auto logger() {
  return log::logger("quenlow::services::updater");
}

// Exchanges the two folders atomically where the file system can, else by two renames.
void exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return;
  // EINVAL means that the file system cannot exchange and ENOSYS that the kernel lacks the call;
  // only these two lead to the renames below.
  if (errno != EINVAL && errno != ENOSYS) {
    throw UpdateError("无法替换程序目录：" +
                      std::error_code(errno, std::generic_category()).message());
  }
  // For "/opt/app" the old folder waits at "/opt/app.swap" while the new one takes its place.
  // Between the two renames no program folder exists under its own name.
  std::filesystem::path aside = a;
  aside += ".swap";
  std::error_code error;
  std::filesystem::rename(a, aside, error);
  if (!error) std::filesystem::rename(b, a, error);
  if (error) {
    std::error_code ignored;
    // Puts the old folder back when the second rename failed.
    if (std::filesystem::exists(aside, ignored)) std::filesystem::rename(aside, a, ignored);
    throw UpdateError("无法替换程序目录：" + error.message());
  }
  // The new program is already in place, so a failure here does not fail the install.
  std::filesystem::rename(aside, b, error);
}

std::filesystem::path make_sibling_dir(const InstallFolder& folder) {
  std::string pattern = sibling_path(folder, kUpdateSibling).string();
  // mkdtemp overwrites the six X in the buffer, so `pattern` then holds the real name.
  if (!::mkdtemp(pattern.data())) throw UpdateError("无法在程序目录旁创建更新目录");
  return pattern;
}

// True for ".{name}.{kind}-XXXXXX" of either kind, six characters of mkstemp's alphabet.
bool is_sibling_name(const InstallFolder& folder, std::string_view name) {
  // The closing dot keeps neighbours apart: the entries of "app2" do not match the lead ".app.".
  const std::string lead = "." + folder.root.filename().string() + ".";
  if (!name.starts_with(lead)) return false;
  name.remove_prefix(lead.size());
  for (std::string_view kind : {kDownloadSibling, kUpdateSibling}) {
    // substr with a length gives an empty view when the name ends right after the kind, so the
    // longer substr below is reached only past a "-".
    if (!name.starts_with(kind) || name.substr(kind.size(), 1) != "-") continue;
    std::string_view suffix = name.substr(kind.size() + 1);
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
             return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
  }
  return false;
}

}  // namespace

// Builds a name only and creates nothing: "/opt/app" gives "/opt/.app.{kind}-XXXXXX". Sharing the
// parent lets the swap be a rename.
std::filesystem::path sibling_path(const InstallFolder& folder, std::string_view kind) {
  return folder.root.parent_path() /
         ("." + folder.root.filename().string() + "." + std::string(kind) + "-XXXXXX");
}

SiblingLock::SiblingLock(int fd) : fd_(fd) {
  // Held by this process alone; a failure only leaves the entry to a later start's clean-up.
  if (!file::try_hold(fd_)) logger()->warn("cannot lock an update entry");
}

SiblingLock::~SiblingLock() {
  if (fd_ >= 0) ::close(fd_);
}

void remove_stale_siblings(const InstallFolder& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.root.parent_path(), error)) {
    const std::filesystem::path path = entry.path();
    if (!is_sibling_name(folder, path.filename().string())) continue;
    // None for an entry a running install holds, and for anything but a file or a folder.
    std::optional<file::UniqueFd> unheld = file::take_unheld(path);
    // `unheld` lives to the end of the loop body and so spans the removal.
    if (!unheld) continue;
    std::error_code removed;
    std::filesystem::remove_all(path, removed);
    if (removed) {
      logger()->warn("cannot remove {}: {}", path.string(), removed.message());
    } else {
      logger()->info("removed {}, left by an install cut short", path.string());
    }
  }
  if (error) logger()->warn("cannot look beside {}: {}", folder.root.string(), error.message());
}

std::optional<InstallFolder> running_install_folder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // "/opt/app/bin/tool" gives the root "/opt/app" and the program "tool". The layout alone would
  // also fit "/usr/bin/tool", hence the marker file checked below.
  if (error || exe.parent_path().filename() != "bin") return std::nullopt;
  InstallFolder folder{exe.parent_path().parent_path(), exe.filename().string()};
  if (!std::filesystem::is_regular_file(folder.root / kInstallMarker, error)) return std::nullopt;
  return folder;
}

void require_writable(const InstallFolder& folder) {
  // The parent receives the staging folder and the renames; the root is emptied once it has become
  // the old folder.
  if (::access(folder.root.c_str(), W_OK) != 0 ||
      ::access(folder.root.parent_path().c_str(), W_OK) != 0) {
    throw UpdateError("没有写入程序目录 " + folder.root.string() +
                      " 的权限，无法自动更新；请用安装时的方式更新");
  }
}

void install_package(const InstallFolder& folder, const std::filesystem::path& package) {
  const std::filesystem::path staged = make_sibling_dir(folder);
  // Held until the folder is gone again; taken at once, before a start could see the folder.
  SiblingLock in_use(::open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::error_code ignored;
  try {
    unpack_package(package, staged);
    const auto program = staged / "bin" / folder.program;
    // Checked before the exchange, so a package without a runnable program leaves the installed
    // one alone.
    if (::access(program.c_str(), X_OK) != 0) {
      throw UpdateError("更新安装包中没有程序文件 bin/" + folder.program + "，未安装");
    }
    exchange(folder.root, staged);
  } catch (...) {
    // Clean-up errors are dropped so that the caller sees the original failure.
    std::filesystem::remove_all(staged, ignored);
    throw;
  }
  // `staged` now holds the old program folder.
  std::error_code error;
  // The install has succeeded by now, so a leftover old folder only earns a warning.
  std::filesystem::remove_all(staged, error);
  if (error)
    logger()->warn("the old program folder {} stays: {}", staged.string(), error.message());
}

}  // namespace quenlow::services::updater
