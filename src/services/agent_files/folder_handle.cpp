#include "services/agent_files/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "services/agent_files/error.h"
#include "services/agent_files/temp_files.h"
#include "support/file/read_file.h"
#include "support/file/write_all.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent_files {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

FolderHandle FolderHandle::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_errno(errno);
  return FolderHandle(fd);
}

EntryKind FolderHandle::kind(std::string_view name) const {
  struct stat st {};
  if (::fstatat(fd_.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

std::optional<FolderHandle> FolderHandle::try_child(std::string_view name, bool create) const {
  const std::string text(name);
  if (create && ::mkdirat(fd_.get(), text.c_str(), 0700) != 0 && errno != EEXIST) {
    throw_errno(errno);
  }
  const int fd = ::openat(fd_.get(), text.c_str(), kDirFlags);
  if (fd >= 0) return FolderHandle(fd);
  const int error = errno;
  // Missing, a link (O_NOFOLLOW answers ELOOP) or something that is not a folder.
  if (error == ENOENT || error == ELOOP || error == ENOTDIR) return std::nullopt;
  throw_errno(error);
}

FolderHandle FolderHandle::child(std::string_view name, bool create) const {
  if (std::optional<FolderHandle> folder = try_child(name, create)) return std::move(*folder);
  switch (kind(name)) {
    case EntryKind::kMissing:
      throw_errno(ENOENT);
    case EntryKind::kLink:
      throw_errno(ELOOP);
    default:
      throw_errno(ENOTDIR);
  }
}

std::optional<std::string> FolderHandle::read_regular_text(std::string_view name) const {
  file::FileRead read = file::read_file_at(fd_.get(), std::string(name), {.follow_links = false});
  if (!read || !text::is_valid_utf8(read.bytes)) return std::nullopt;
  return std::move(read.bytes);
}

void FolderHandle::replace_file(std::string_view name,
                                const std::function<void(const Sink&)>& produce) const {
  const std::string target(name);
  const std::string temp = temp_name_for(target);
  const int fd =
      ::openat(fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw_errno(errno);
  bool open = true;
  try {
    produce([fd](std::string_view bytes) {
      if (const int error = file::write_all(fd, bytes)) throw_errno(error);
    });
    if (::fsync(fd) != 0) throw_errno(errno);
    open = false;
    if (::close(fd) != 0) throw_errno(errno);
    if (::renameat(fd_.get(), temp.c_str(), fd_.get(), target.c_str()) != 0) throw_errno(errno);
  } catch (...) {
    if (open) ::close(fd);
    ::unlinkat(fd_.get(), temp.c_str(), 0);
    throw;
  }
}

void FolderHandle::replace_file(std::string_view name, std::string_view content) const {
  replace_file(name, [content](const Sink& sink) { sink(content); });
}

}  // namespace quenlow::services::agent_files
