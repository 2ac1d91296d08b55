/*
 * Reads columns of the row a SQLite statement currently stands on, by position, with names
 * resolved to positions by find. Nothing is copied: views point into SQLite's memory and hold only
 * until the statement steps again.
 */
#include "db/row.h"

#include <sqlite3.h>

namespace quenlow::db {

std::string_view storage_class_name(StorageClass storage) {
  switch (storage) {
    case StorageClass::kInteger:
      return "INTEGER";
    case StorageClass::kReal:
      return "REAL";
    case StorageClass::kText:
      return "TEXT";
    case StorageClass::kBlob:
      return "BLOB";
    case StorageClass::kNull:
      break;
  }
  return "NULL";
}

// With columns id, title, mode, looking for "mode" with hint 1 meets "title", then the scan
// answers 2. If a name occurs twice, a matching hint wins, otherwise the first one does.
std::optional<std::size_t> Row::find(std::string_view name, std::size_t hint) const {
  const auto& names = *names_;
  if (hint < names.size() && names[hint] == name) return hint;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// Ask this before reading the value: SQLite leaves the reported type undefined after a conversion.
StorageClass Row::storage_class(std::size_t index) const {
  switch (sqlite3_column_type(stmt_, static_cast<int>(index))) {
    case SQLITE_INTEGER:
      return StorageClass::kInteger;
    case SQLITE_FLOAT:
      return StorageClass::kReal;
    case SQLITE_TEXT:
      return StorageClass::kText;
    case SQLITE_BLOB:
      return StorageClass::kBlob;
    default:
      return StorageClass::kNull;
  }
}

// SQLite converts other types instead of failing, so NULL and text such as "abc" both read as 0.
std::int64_t Row::integer(std::size_t index) const {
  return sqlite3_column_int64(stmt_, static_cast<int>(index));
}

double Row::real(std::size_t index) const {
  return sqlite3_column_double(stmt_, static_cast<int>(index));
}

std::string_view Row::bytes(std::size_t index) const {
  const int column = static_cast<int>(index);
  // sqlite3_column_blob before sqlite3_column_bytes, as SQLite asks, so no conversion happens.
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for a zero-length BLOB too, so empty and NULL look alike here;
  // storage_class tells them apart.
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

}  // namespace quenlow::db
