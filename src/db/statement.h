// A prepared statement in use: bind values by parameter name ("$1"), all at once in their order
// (bind_all), then step through rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/row.h"

namespace quenlow::db {

// A prepared statement and what reading it needs; owned by a connection's cache or by one
// Statement.
struct PreparedSlot;
class Connection;

// Borrowed from a Connection for one execution; reset and unbound when dropped. Move-only;
// used by the thread that holds the connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds the parameter called `name` (such as "$1"); every occurrence shares the value.
  Statement& bind(std::string_view name, std::nullptr_t);
  Statement& bind(std::string_view name, bool value);  // INTEGER 0 or 1
  Statement& bind(std::string_view name, int value);
  Statement& bind(std::string_view name, std::int64_t value);
  Statement& bind(std::string_view name, double value);
  Statement& bind(std::string_view name, std::string_view text);
  Statement& bind(std::string_view name, const char* text) {
    return bind(name, std::string_view(text));
  }
  Statement& bind(std::string_view name, const std::string& text) {
    return bind(name, std::string_view(text));
  }
  // None binds NULL.
  Statement& bind(std::string_view name, const std::optional<std::string>& text);
  // Bytes bind a BLOB.
  Statement& bind(std::string_view name, std::span<const std::uint8_t> bytes);
  // Binds "$1", "$2"… to `values` in order, each as bind binds it.
  template <typename... Vs>
  Statement& bind_all(const Vs&... values) {
    static_assert(sizeof...(Vs) <= kNumbered.size(), "more values than numbered parameters");
    std::size_t position = 0;
    (bind(kNumbered[position++], values), ...);
    return *this;
  }
  // Binds the `position`-th parameter (from 1) of a statement written with "?".
  Statement& bind_at(int position, std::string_view text);

  // Steps to the next row; nullptr once the statement is done. Throws db::Error.
  const Row* next();
  // Runs to completion; returns the number of rows the statement changed.
  std::int64_t run();

  // Every row through `map`; the first failure ends the statement with its error.
  template <typename F>
  auto fetch_all(F&& map) {
    std::vector<std::invoke_result_t<F, const Row&>> out;
    out.reserve(row_hint());
    while (const Row* row = next()) out.push_back(map(*row));
    set_row_hint(out.size());
    return out;
  }
  // The first row through `map`, or none when there is no row.
  template <typename F>
  auto fetch_optional(F&& map) -> std::optional<std::invoke_result_t<F, const Row&>> {
    if (const Row* row = next()) return map(*row);
    return std::nullopt;
  }
  // The first row through `map`; no row fails with row_not_found().
  template <typename F>
  auto fetch_one(F&& map) {
    const Row* row = next();
    if (row == nullptr) throw row_not_found();
    return map(*row);
  }

 private:
  static constexpr std::array<std::string_view, 12> kNumbered = {
      "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9", "$10", "$11", "$12"};

  friend class Connection;
  Statement(Connection* connection, PreparedSlot* slot, std::unique_ptr<PreparedSlot> owned);
  // The statement has run to its end (or failed): a write hands the write path back.
  void finish();
  int parameter_index(std::string_view name) const;
  // The row count of the statement's last complete list, so lists of records (which can be
  // large) are not regrown row by row at every call.
  std::size_t row_hint() const;
  void set_row_hint(std::size_t rows);
  void bind_text(int index, std::string_view text);
  void check_bind(int rc) const;

  Connection* connection_;
  PreparedSlot* slot_;
  std::unique_ptr<PreparedSlot> owned_;  // set when the statement is not cached
  std::optional<Row> row_;
  bool stepped_ = false;
  bool writing_ = false;  // holds a place on the connection's write path
  bool done_ = false;
};

}  // namespace quenlow::db
