/*
 * Turns one stored SQLite value into a C++ value, or writes a text straight to JSON, after
 * checking its storage class. Each reader settles NULL first, then reads through the row, so a
 * value of the wrong class is refused instead of converted by SQLite. Failures leave as
 * column_decode errors that carry the column's label.
 */
#include "db/decode.h"

#include <limits>

#include "db/row_writer.h"
#include "support/text/utf8.h"

namespace quenlow::db {

namespace {

[[noreturn]] void mismatch(const ColumnRef& column, std::string_view field_type,
                           StorageClass stored) {
  throw column_decode(column.label(), "mismatched types; field type `" + std::string(field_type) +
                                          "` is not compatible with SQL type `" +
                                          std::string(storage_class_name(stored)) + "`");
}

// The storage class at `column`, after checking it is NULL or `expected`.
StorageClass expect(const ColumnRef& column, std::string_view field_type, StorageClass expected) {
  const StorageClass stored = column.row.storage_class(column.index);
  // NULL passes this check, so callers compare the result with kNull before they read the value.
  if (stored != StorageClass::kNull && stored != expected) mismatch(column, field_type, stored);
  return stored;
}

}  // namespace

std::string ColumnRef::label() const {
  if (name.empty()) return std::to_string(index);
  return "\"" + std::string(name) + "\"";
}

std::string Decoder<std::string>::decode(const ColumnRef& column) {
  if (expect(column, "text", StorageClass::kText) == StorageClass::kNull) return {};
  const std::string_view bytes = column.row.bytes(column.index);
  if (!text::is_valid_utf8(bytes)) throw column_decode(column.label(), "invalid utf-8 text");
  return std::string(bytes);
}

// Keeps to the rules of Decoder<std::string>, with the same error texts, but hands the bytes to
// the writer without building a string in between.
void ColumnWriter<std::string>::write(const ColumnRef& column, json::Writer& out) {
  if (expect(column, "text", StorageClass::kText) == StorageClass::kNull) {
    out.string("");
    return;
  }
  if (!out.string_if_utf8(column.row.bytes(column.index))) {
    throw column_decode(column.label(), "invalid utf-8 text");
  }
}

bool Decoder<bool>::decode(const ColumnRef& column) {
  if (expect(column, "flag", StorageClass::kInteger) == StorageClass::kNull) return false;
  // Any integer other than 0 counts as true, so a stored 2 reads as true.
  return column.row.integer(column.index) != 0;
}

std::int64_t Decoder<std::int64_t>::decode(const ColumnRef& column) {
  if (expect(column, "i64", StorageClass::kInteger) == StorageClass::kNull) return 0;
  return column.row.integer(column.index);
}

std::int32_t Decoder<std::int32_t>::decode(const ColumnRef& column) {
  if (expect(column, "i32", StorageClass::kInteger) == StorageClass::kNull) return 0;
  const std::int64_t value = column.row.integer(column.index);
  // Checked before the cast, which would otherwise change the value silently: 2147483648 is one
  // past the maximum and throws.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw column_decode(column.label(),
                        "integer " + std::to_string(value) + " is out of range for `i32`");
  }
  return static_cast<std::int32_t>(value);
}

double Decoder<double>::decode(const ColumnRef& column) {
  // Integers are not widened: a value stored as INTEGER 3 fails here, while REAL 3.0 is read.
  if (expect(column, "f64", StorageClass::kReal) == StorageClass::kNull) return 0.0;
  return column.row.real(column.index);
}

Bytes Decoder<Bytes>::decode(const ColumnRef& column) {
  const StorageClass stored = column.row.storage_class(column.index);
  if (stored == StorageClass::kNull) return {};
  // Two classes are accepted, which expect cannot express. Text is copied as raw bytes, with no
  // UTF-8 check.
  if (stored != StorageClass::kBlob && stored != StorageClass::kText) {
    mismatch(column, "bytes", stored);
  }
  const std::string_view bytes = column.row.bytes(column.index);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace quenlow::db
