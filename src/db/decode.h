// Strict decoding of row values into fields, by column name (records) or by position (tuple
// rows). A value must have the storage class that suits the field: TEXT for texts, INTEGER for
// flags and integers, REAL for floats, BLOB or TEXT for bytes; NULL gives none for an optional
// field and the zero value otherwise. Failures throw db::Error with the column texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/row.h"

namespace quenlow::db {

using Bytes = std::vector<std::uint8_t>;

// One value of a row, with what its error texts call it.
struct ColumnRef {
  const Row& row;
  std::size_t index;
  std::string_view name;  // empty for a positional read
  // The column as the decode error names it: "\"name\"" or the position.
  std::string label() const;
};

template <typename T>
struct Decoder;

template <>
struct Decoder<std::string> {
  static std::string decode(const ColumnRef& column);
};
template <>
struct Decoder<bool> {
  static bool decode(const ColumnRef& column);
};
template <>
struct Decoder<std::int64_t> {
  static std::int64_t decode(const ColumnRef& column);
};
template <>
struct Decoder<std::int32_t> {
  static std::int32_t decode(const ColumnRef& column);
};
template <>
struct Decoder<double> {
  static double decode(const ColumnRef& column);
};
template <>
struct Decoder<Bytes> {
  static Bytes decode(const ColumnRef& column);
};
template <typename T>
struct Decoder<std::optional<T>> {
  static std::optional<T> decode(const ColumnRef& column) {
    if (column.row.storage_class(column.index) == StorageClass::kNull) return std::nullopt;
    return Decoder<T>::decode(column);
  }
};

// The field `name`; a missing column fails with "no column found for name: {}".
template <typename T>
T get(const Row& row, std::string_view name, std::size_t hint = 0) {
  const auto index = row.find(name, hint);
  if (!index) throw column_not_found(name);
  return Decoder<T>::decode({row, *index, name});
}

// The optional field `name`; a missing column gives none.
template <typename T>
std::optional<T> get_lenient(const Row& row, std::string_view name, std::size_t hint = 0) {
  const auto index = row.find(name, hint);
  if (!index) return std::nullopt;
  return Decoder<std::optional<T>>::decode({row, *index, name});
}

// The value at `index`; a position past the last column fails with the column-index text.
template <typename T>
T get_at(const Row& row, std::size_t index) {
  if (index >= row.column_count()) throw column_index_out_of_bounds(row.column_count(), index);
  return Decoder<T>::decode({row, index, {}});
}

// The row read by position as (Ts...), the first column at position 0.
template <typename... Ts>
std::tuple<Ts...> map_tuple_row(const Row& row) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::tuple<Ts...>{get_at<Ts>(row, I)...};
  }
  (std::index_sequence_for<Ts...>{});
}

}  // namespace quenlow::db
