// The one error type of the storage layer. Its text is what commands answer unchanged.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlow::db {

class Error : public std::runtime_error {
 public:
  enum class Kind {
    kDatabase,     // SQLite reported a failure
    kRowNotFound,  // a statement expected a row and found none
    kColumnNotFound,
    kColumnIndexOutOfBounds,
    kColumnDecode,
    kPoolTimedOut,
    kStartup,  // a non-SQL step of database start-up (folders, awareness files)
  };

  Error(Kind kind, const std::string& text, int sqlite_code = 0)
      : std::runtime_error(text), kind_(kind), sqlite_code_(sqlite_code) {}

  Kind kind() const { return kind_; }
  // SQLite's extended result code for kDatabase, else 0.
  int sqlite_code() const { return sqlite_code_; }

 private:
  Kind kind_;
  int sqlite_code_;
};

// "error returned from database: {message}".
Error database_error(std::string_view sqlite_message, int sqlite_code);
// "no rows returned by a query that expected to return at least one row".
Error row_not_found();
// "no column found for name: {name}".
Error column_not_found(std::string_view name);
// "column index out of bounds: the len is {len}, but the index is {index}".
Error column_index_out_of_bounds(std::size_t len, std::size_t index);
// "error occurred while decoding column {column}: {description}"; `column` is already written
// as it appears (a quoted name or a position).
Error column_decode(std::string_view column, std::string_view description);
// "pool timed out while waiting for an open connection".
Error pool_timed_out();

}  // namespace quenlow::db
