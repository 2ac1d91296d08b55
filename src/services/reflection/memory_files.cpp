/*
 * Loads a text file into a result with three states and swaps in new content by renaming a
 * finished temp file over the target. Callers read first and replace only when the result is
 * usable, which keeps an unreadable file from being overwritten.
 */
#include "services/reflection/memory_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/agent_files/temp_files.h"
#include "services/context/regular_file.h"
#include "support/file/write_all.h"

namespace quenlow::services::reflection {
namespace {

namespace fs = std::filesystem;

// The file a write of `path` lands in: the final target of a symbolic link, else `path`.
fs::path write_target(const fs::path& path) {
  std::error_code error;
  // A rename replaces the name it is given, so without this step the link itself would become a
  // regular file.
  if (!fs::is_symlink(path, error)) return path;
  const fs::path target = fs::weakly_canonical(path, error);
  return error ? path : target;
}

}  // namespace

StoredText read_stored_text(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Only a definite "not found" counts as missing; other status errors go on to the read.
  if (status.type() == fs::file_type::not_found) return {};
  if (std::optional<std::string> text = context::read_regular_text(path)) {
    return {StoredText::State::kRead, std::move(*text)};
  }
  return {StoredText::State::kUnreadable, {}};
}

bool replace_text_file(const fs::path& path, std::string_view content) {
  const fs::path target = write_target(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return false;
  const fs::path temp =
      target.parent_path() / agent_files::temp_name_for(target.filename().native());
  // O_EXCL refuses an existing name, and the return below comes before any unlink, so a file
  // someone else made is not removed.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = file::write_all(fd, content) == 0;
  // The mask drops the file type and keeps the permission bits; a new target stays at 0600.
  if (ok && exists) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
  // `close` stands first so that the descriptor is freed even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace quenlow::services::reflection
