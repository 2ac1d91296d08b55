/*
 * Builds the storage layer's errors, one function for each kind of failure, so that every wording
 * is kept in one place. The functions return the error and leave the throw to the caller.
 */
#include "db/error.h"

namespace quenlow::db {

// The one function here that passes a code on; the others leave sqlite_code at 0.
Error database_error(std::string_view sqlite_message, int sqlite_code) {
  return Error(Error::Kind::kDatabase,
               "error returned from database: " + std::string(sqlite_message), sqlite_code);
}

Error row_not_found() {
  return Error(Error::Kind::kRowNotFound,
               "no rows returned by a query that expected to return at least one row");
}

Error column_not_found(std::string_view name) {
  return Error(Error::Kind::kColumnNotFound, "no column found for name: " + std::string(name));
}

// Positions start at 0, so with a len of 3 the index 3 is already out of bounds.
Error column_index_out_of_bounds(std::size_t len, std::size_t index) {
  return Error(Error::Kind::kColumnIndexOutOfBounds,
               "column index out of bounds: the len is " + std::to_string(len) +
                   ", but the index is " + std::to_string(index));
}

Error column_decode(std::string_view column, std::string_view description) {
  return Error(Error::Kind::kColumnDecode, "error occurred while decoding column " +
                                               std::string(column) + ": " +
                                               std::string(description));
}

Error pool_timed_out() {
  return Error(Error::Kind::kPoolTimedOut, "pool timed out while waiting for an open connection");
}

}  // namespace quenlow::db
