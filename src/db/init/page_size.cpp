#include "db/init/page_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "db/connection.h"
#include "db/error.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

namespace fs = std::filesystem;

namespace {

// Room left on the disk beyond the copy, so the move never fills it.
constexpr std::uintmax_t kFreeSpaceMargin = 64ULL << 20;

fs::path beside(const fs::path& file, std::string_view suffix) {
  return fs::path(file.native() + std::string(suffix));
}

std::uintmax_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

std::int64_t page_size(Connection& connection) {
  auto statement = connection.prepare("PRAGMA page_size");
  return statement.next()->integer(0);
}

// The page size a database file's header gives (two bytes at offset 16, big-endian).
std::int64_t header_page_size(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char bytes[18] = {};
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return 0;
  const std::int64_t size = bytes[16] << 8 | bytes[17];
  return size == 1 ? 65'536 : size;
}

Error startup_error(const std::string& what) {
  return Error(Error::Kind::kStartup, what);
}

Error system_error(const std::string& what, int error) {
  return startup_error(what + ": " + std::system_category().message(error));
}

// Flushes `path` (a file or a folder) to the disk.
void sync_path(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw system_error("cannot open " + path.filename().string(), errno);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) throw system_error("cannot sync " + path.filename().string(), error);
}

// Holds the file for this connection alone until it closes; throws "database is locked" while
// another connection has it open.
void lock_exclusively(Connection& connection) {
  connection.execute("PRAGMA locking_mode=EXCLUSIVE");
  connection.execute("BEGIN EXCLUSIVE; COMMIT;");
}

// Writes every row of the connection's file to `copy` with pages of kPageSize, owner-only, and
// syncs it.
void copy_with_larger_pages(Connection& connection, const fs::path& copy) {
  // VACUUM INTO writes into an empty file that exists, keeping its mode.
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw system_error("cannot create " + copy.filename().string(), errno);
  ::close(fd);
  connection.execute("PRAGMA page_size=" + std::to_string(kPageSize));
  connection.prepare("VACUUM INTO $1").bind_all(copy.string()).run();
  sync_path(copy, O_RDONLY);
  if (header_page_size(copy) != kPageSize) throw startup_error("the copy kept the smaller pages");
}

// Puts `copy` in place of `file`, whose connections are all closed.
void replace_with_copy(const fs::path& file, const fs::path& copy) {
  // The last connection to close folds the WAL into the file and removes it; one still there
  // holds writes the copy may lack.
  if (size_or_zero(beside(file, "-wal")) != 0) throw startup_error("the WAL was not folded in");
  std::error_code ec;
  fs::remove(beside(file, "-wal"), ec);
  fs::remove(beside(file, "-shm"), ec);
  if (::rename(copy.c_str(), file.c_str()) != 0) {
    throw system_error("cannot rename the copy", errno);
  }
  sync_path(file.parent_path().empty() ? fs::path(".") : file.parent_path(),
            O_RDONLY | O_DIRECTORY);
}

}  // namespace

void enlarge_pages(const fs::path& file, std::chrono::milliseconds busy_timeout,
                   std::uintmax_t max_bytes) {
  const fs::path copy = beside(file, kPageMoveSuffix);
  std::error_code ec;
  // Left by a move that was stopped before its rename; the file itself was never written.
  fs::remove(copy, ec);
  if (!fs::exists(file, ec)) return;
  const auto logger = log::logger("quenlow::db::init");
  std::int64_t from = 0;
  try {
    auto connection = Connection::open(file, busy_timeout);
    from = page_size(*connection);
    if (from >= kPageSize) return;
    const std::uintmax_t bytes = size_or_zero(file) + size_or_zero(beside(file, "-wal"));
    if (bytes > max_bytes) {
      logger->warn(
          "Database pages kept at {} bytes: the file of {} MB is too large to move at start", from,
          bytes >> 20);
      return;
    }
    const fs::space_info space = fs::space(file.parent_path().empty() ? "." : file.parent_path());
    if (space.available < bytes + kFreeSpaceMargin) {
      logger->warn("Database pages kept at {} bytes: not enough free disk space for a copy", from);
      return;
    }
    logger->info("Moving the database from pages of {} to {} bytes", from, kPageSize);
    lock_exclusively(*connection);
    copy_with_larger_pages(*connection, copy);
    connection.reset();
    replace_with_copy(file, copy);
    logger->info("Database pages are {} bytes", kPageSize);
  } catch (const std::exception& error) {
    fs::remove(copy, ec);
    // A file that cannot be opened fails the pool's open next, with its own error.
    if (from != 0) logger->warn("Database pages kept at {} bytes: {}", from, error.what());
  }
}

}  // namespace quenlow::db::init
