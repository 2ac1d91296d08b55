#include "services/agent_files/file_text.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "services/agent_files/error.h"
#include "services/agent_files/temp_files.h"
#include "support/file/read_file.h"
#include "support/file/write_all.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent_files {

namespace fs = std::filesystem;

namespace {

// Links followed at most at the end of a path before giving up, as the system does.
constexpr int kMaxLinks = 40;

// Where a write of `path` lands: the path itself, or the file a symbolic link there leads to.
fs::path final_target(fs::path path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)) || ec) return path;
    fs::path link = fs::read_symlink(path, ec);
    if (ec) return path;
    path = link.is_absolute() ? std::move(link) : path.parent_path() / link;
  }
  throw_errno(ELOOP);
}

// A temporary file beside `target`, removed when dropped unless it was renamed.
class TempFile {
 public:
  TempFile(const fs::path& target, mode_t mode)
      : path_(target.parent_path() / temp_name_for(target.filename().native())),
        fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)) {
    if (fd_.get() < 0) throw_errno(errno);
    ::fchmod(fd_.get(), mode);  // the umask narrowed it
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!renamed_) ::unlink(path_.c_str());
  }

  void write_all(std::string_view content) {
    if (const int error = file::write_all(fd_.get(), content)) throw_errno(error);
    if (::fsync(fd_.get()) != 0) throw_errno(errno);
    if (fd_.close() != 0) throw_errno(errno);
  }
  const fs::path& path() const { return path_; }
  void mark_renamed() { renamed_ = true; }

 private:
  fs::path path_;
  file::UniqueFd fd_;
  bool renamed_ = false;
};

}  // namespace

bool path_exists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  try {
    return read_text_file(path);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string read_text_file(const fs::path& path) {
  file::FileRead read = file::read_file(path);
  if (!read) throw_errno(read.error);
  if (!text::is_valid_utf8(read.bytes)) throw Error("stream did not contain valid UTF-8");
  return std::move(read.bytes);
}

void write_file(const fs::path& path, std::string_view content) {
  const fs::path target = final_target(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw_errno(EISDIR);
  // Owner-only unless the file had a mode of its own: these files hold the user's memory.
  TempFile temp(target, exists ? (existing.st_mode & 07777) : 0600);
  temp.write_all(content);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) throw_errno(errno);
  temp.mark_renamed();
}

bool write_new_file(const fs::path& path, std::string_view content) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) return false;
  TempFile temp(path, 0600);
  temp.write_all(content);
  if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp.mark_renamed();
    return true;
  }
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename: a hard link fails alike on an existing name.
    if (::link(temp.path().c_str(), path.c_str()) == 0) return true;
    error = errno;
  }
  if (error == EEXIST) return false;
  throw_errno(error);
}

void create_dirs(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  const fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) create_dirs(parent);
  if (::mkdir(dir.c_str(), 0700) == 0) return;
  const int error = errno;
  if (error != EEXIST) throw_errno(error);
  // Something that is not a folder is in the way (or a folder appeared meanwhile).
  if (!fs::is_directory(dir, ec)) throw_errno(ENOTDIR);
}

}  // namespace quenlow::services::agent_files
