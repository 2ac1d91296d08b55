// Reading a row record from a result row by its field table (row_record() when the record has
// one, for columns its JSON leaves out; else json_record()): each field from the
// column of its name, the field's position tried first, decoded as Decoder decodes it. A missing
// column fails with "no column found for name: {}", unless its field is flagged kMayLackColumn
// (then it is none); the first value that does not decode throws its db::Error.
//
//   const auto chats = db->prepare(kListChats).fetch_all(read_row<Chat>);
#pragma once

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "db/decode.h"
#include "db/row.h"
#include "support/json/record.h"

namespace quenlow::db {

// A flag of json::field for an optional field that statements may leave out; json's own flags
// leave this bit free.
inline constexpr unsigned kMayLackColumn = 1U << 8U;

// Where the column of `field` is in `row` (`hint` tried first); none for a missing column a
// field flagged kMayLackColumn may lack. Throws column_not_found for any other.
template <typename F>
std::optional<std::size_t> column_of(const Row& row, const F& field, std::size_t hint) {
  const std::optional<std::size_t> index = row.find(field.name, hint);
  if (!index && !(field.flags & kMayLackColumn)) throw column_not_found(field.name);
  return index;
}

// The field table `def` with `more` fields after its own.
template <typename... Fs, typename... More>
constexpr json::RecordDef<Fs..., More...> with_fields(const json::RecordDef<Fs...>& def,
                                                      More... more) {
  return {def.name, std::tuple_cat(def.fields, std::tuple<More...>{more...})};
}

// The field table T's rows are read by.
template <json::JsonRecord T>
constexpr auto row_fields() {
  if constexpr (requires { T::row_record(); }) {
    return T::row_record();
  } else {
    return T::json_record();
  }
}

// Whether every field of `def` flagged kMayLackColumn is optional (read as none without its
// column).
template <typename Def>
consteval bool lacking_columns_are_optional(const Def& def) {
  return std::apply(
      [](const auto&... field) {
        return (... && (json::kIsOptional<typename std::remove_cvref_t<decltype(field)>::Member> ||
                        !(field.flags & kMayLackColumn)));
      },
      def.fields);
}

// Calls `visit(field, position)` for each field of `def`, in order.
template <typename Def, typename Visit>
void for_each_field(const Def& def, Visit&& visit) {
  std::size_t position = 0;
  std::apply([&](const auto&... field) { (visit(field, position++), ...); }, def.fields);
}

// The record T read from `row`, its fields in the table's order.
template <json::JsonRecord T>
T read_row(const Row& row) {
  static constexpr auto kDef = row_fields<T>();
  static_assert(lacking_columns_are_optional(kDef), "only an optional field may lack its column");
  T out;
  for_each_field(kDef, [&](const auto& field, std::size_t position) {
    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
    if (const std::optional<std::size_t> index = column_of(row, field, position)) {
      out.*field.member = Decoder<Member>::decode({row, *index, field.name});
    }
  });
  return out;
}

}  // namespace quenlow::db
