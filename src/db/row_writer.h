// Writing a record straight from a result row: each field from the column of its name, checked as
// Decoder checks it and written as its JSON value, in the record's order, with no record built
// in between. A long answer (a chat's messages, the chat list) is read and written in one pass,
// its texts checked for UTF-8 once, as they are escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/decode.h"
#include "db/row.h"
#include "db/row_record.h"
#include "db/statement.h"
#include "support/json/record.h"
#include "support/json/writer.h"
#include "support/json/written.h"

namespace quenlow::db {

// How a field of type T is written from its column, with Decoder<T>'s checks and error texts.
template <typename T>
struct ColumnWriter {
  // The value at `column` written as Decoder<T>::decode(column) would be.
  static void write(const ColumnRef& column, json::Writer& out) {
    json::Codec<T>::write(out, Decoder<T>::decode(column));
  }
};

template <>
struct ColumnWriter<std::string> {
  static void write(const ColumnRef& column, json::Writer& out);
};

template <typename T>
struct ColumnWriter<std::optional<T>> {
  static void write(const ColumnRef& column, json::Writer& out) {
    if (column.row.storage_class(column.index) == StorageClass::kNull) {
      out.null();
    } else {
      ColumnWriter<T>::write(column, out);
    }
  }
};

// Writes `row` as json::write(read_row<T>(row)) writes the record; the first value that does
// not decode throws its db::Error.
template <json::JsonRecord T>
void write_row(const Row& row, json::Writer& out) {
  static constexpr auto kDef = T::json_record();
  static_assert(lacking_columns_are_optional(kDef), "only an optional field may lack its column");
  out.begin_object();
  for_each_field(kDef, [&](const auto& field, std::size_t position) {
    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
    const std::optional<std::size_t> index = column_of(row, field, position);
    if constexpr (json::kIsOptional<Member>) {
      const bool none = !index || row.storage_class(*index) == StorageClass::kNull;
      if (none && (field.flags & json::kSkipIfNone)) return;
      out.key(field.name);
      if (!index) {
        out.null();
        return;
      }
    } else {
      out.key(field.name);
    }
    ColumnWriter<Member>::write({row, *index, field.name}, out);
  });
  out.end_object();
}

// Every row `statement` has left, written as a JSON list of T (write_row).
template <json::JsonRecord T>
json::Written<std::vector<T>> write_rows(Statement& statement) {
  json::Written<std::vector<T>> list;
  json::Writer out(list.text);
  out.begin_array();
  while (const Row* row = statement.next()) write_row<T>(*row, out);
  out.end_array();
  return list;
}

}  // namespace quenlow::db
