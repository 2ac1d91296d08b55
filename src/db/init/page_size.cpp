#include "db/init/page_size.h"

#include <cstdint>
#include <string>

#include "db/error.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

namespace {

std::int64_t page_size(Connection& connection) {
  auto statement = connection.prepare("PRAGMA page_size");
  return statement.next()->integer(0);
}

// The journal mode SQLite answers for the pragma: the old one when it could not switch.
std::string set_journal_mode(Connection& connection, std::string_view pragma) {
  auto statement = connection.prepare(pragma);
  const Row* row = statement.next();
  return row == nullptr ? std::string() : std::string(row->bytes(0));
}

}  // namespace

void enlarge_pages(Connection& connection) {
  const std::int64_t from = page_size(connection);
  if (from >= kPageSize) return;
  const auto logger = log::logger("quenlow::db::init");
  logger->info("Moving the database from pages of {} to {} bytes", from, kPageSize);
  try {
    // A WAL file keeps its page size, so the copy runs under a rollback journal.
    if (set_journal_mode(connection, "PRAGMA journal_mode=DELETE") == "delete") {
      connection.execute("PRAGMA page_size=" + std::to_string(kPageSize));
      connection.execute("VACUUM");
      logger->info("Database pages are {} bytes", page_size(connection));
    } else {
      logger->warn("Database pages kept at {} bytes: the file is in use", from);
    }
  } catch (const Error& error) {
    logger->warn("Database pages kept at {} bytes: {}", from, error.what());
  }
  set_journal_mode(connection, "PRAGMA journal_mode=WAL");
}

}  // namespace quenlow::db::init
