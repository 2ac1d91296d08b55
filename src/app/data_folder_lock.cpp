#include "app/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace quenlow::app {

std::optional<DataFolderLock> DataFolderLock::try_acquire(const std::filesystem::path& data_dir) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error)
    throw std::runtime_error("cannot create " + data_dir.native() + ": " + error.message());
  const std::filesystem::path path = data_dir / kDataFolderLockName;
  file::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) throw std::runtime_error("cannot open " + path.native() + ": " + std::strerror(errno));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw std::runtime_error("cannot lock " + path.native() + ": " + std::strerror(errno));
  }
  return DataFolderLock(std::move(fd));
}

}  // namespace quenlow::app
