// One result row of a running statement, valid until the statement steps again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace quenlow::db {

// SQLite's storage classes of a stored value.
enum class StorageClass { kInteger, kReal, kText, kBlob, kNull };

// "INTEGER", "REAL", "TEXT", "BLOB" or "NULL".
std::string_view storage_class_name(StorageClass storage);

class Row {
 public:
  Row(sqlite3_stmt* stmt, const std::vector<std::string>* names) : stmt_(stmt), names_(names) {}

  std::size_t column_count() const { return names_->size(); }
  const std::string& column_name(std::size_t index) const { return (*names_)[index]; }
  // The position of the column called exactly `name`; `hint` is tried first (records read
  // their fields in the order statements usually list them).
  std::optional<std::size_t> find(std::string_view name, std::size_t hint = 0) const;

  // The value at `index` (< column_count()), as SQLite stores it.
  StorageClass storage_class(std::size_t index) const;
  std::int64_t integer(std::size_t index) const;
  double real(std::size_t index) const;
  // The bytes of a TEXT or BLOB value (empty for NULL).
  std::string_view bytes(std::size_t index) const;

 private:
  sqlite3_stmt* stmt_;
  const std::vector<std::string>* names_;
};

}  // namespace quenlow::db
