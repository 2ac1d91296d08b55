#include "services/updater/install_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/updater/package_unpack.h"
#include "services/updater/update_error.h"
#include "support/log/logger.h"

namespace quenlow::services::updater {
namespace {

auto logger() {
  return log::logger("quenlow::services::updater");
}

// Exchanges the two folders atomically where the file system can, else by two renames.
void exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) {
    throw UpdateError("无法替换程序目录：" +
                      std::error_code(errno, std::generic_category()).message());
  }
  std::filesystem::path aside = a;
  aside += ".swap";
  std::error_code error;
  std::filesystem::rename(a, aside, error);
  if (!error) std::filesystem::rename(b, a, error);
  if (error) {
    std::error_code ignored;
    if (std::filesystem::exists(aside, ignored)) std::filesystem::rename(aside, a, ignored);
    throw UpdateError("无法替换程序目录：" + error.message());
  }
  std::filesystem::rename(aside, b, error);
}

std::filesystem::path make_sibling_dir(const InstallFolder& folder) {
  std::string pattern =
      (folder.root.parent_path() / ("." + folder.root.filename().string() + ".update-XXXXXX"))
          .string();
  if (!::mkdtemp(pattern.data())) throw UpdateError("无法在程序目录旁创建更新目录");
  return pattern;
}

}  // namespace

std::optional<InstallFolder> running_install_folder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.parent_path().filename() != "bin") return std::nullopt;
  InstallFolder folder{exe.parent_path().parent_path(), exe.filename().string()};
  if (!std::filesystem::is_regular_file(folder.root / kInstallMarker, error)) return std::nullopt;
  return folder;
}

void require_writable(const InstallFolder& folder) {
  if (::access(folder.root.c_str(), W_OK) != 0 ||
      ::access(folder.root.parent_path().c_str(), W_OK) != 0) {
    throw UpdateError("没有写入程序目录 " + folder.root.string() +
                      " 的权限，无法自动更新；请用安装时的方式更新");
  }
}

void install_package(const InstallFolder& folder, const std::filesystem::path& package) {
  const std::filesystem::path staged = make_sibling_dir(folder);
  std::error_code ignored;
  try {
    unpack_package(package, staged);
    const auto program = staged / "bin" / folder.program;
    if (::access(program.c_str(), X_OK) != 0) {
      throw UpdateError("更新安装包中没有程序文件 bin/" + folder.program + "，未安装");
    }
    exchange(folder.root, staged);
  } catch (...) {
    std::filesystem::remove_all(staged, ignored);
    throw;
  }
  // `staged` now holds the old program folder.
  std::error_code error;
  std::filesystem::remove_all(staged, error);
  if (error)
    logger()->warn("the old program folder {} stays: {}", staged.string(), error.message());
}

}  // namespace quenlow::services::updater
