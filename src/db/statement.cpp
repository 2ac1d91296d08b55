#include "db/statement.h"

#include <sqlite3.h>

#include "db/connection.h"
#include "db/prepared_slot.h"

namespace quenlow::db {

namespace {

Error last_error(sqlite3_stmt* stmt) {
  sqlite3* db = sqlite3_db_handle(stmt);
  return database_error(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

}  // namespace

Statement::Statement(Connection* connection, PreparedSlot* slot,
                     std::unique_ptr<PreparedSlot> owned)
    : connection_(connection), slot_(slot), owned_(std::move(owned)) {
  slot_->in_use = true;
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      slot_(std::exchange(other.slot_, nullptr)),
      owned_(std::move(other.owned_)),
      row_(other.row_),
      stepped_(std::exchange(other.stepped_, false)),
      writing_(std::exchange(other.writing_, false)),
      done_(other.done_) {}

Statement::~Statement() {
  if (slot_ == nullptr) return;
  // Resetting ends the statement's own transaction, if it still has one open.
  sqlite3_reset(slot_->stmt);
  sqlite3_clear_bindings(slot_->stmt);
  slot_->in_use = false;
  finish();
}

void Statement::finish() {
  if (writing_) {
    writing_ = false;
    connection_->end_write_statement();
  } else if (stepped_) {
    // A COMMIT or ROLLBACK may have ended the connection's transaction.
    connection_->settle_write();
  }
  stepped_ = false;
}

int Statement::parameter_index(std::string_view name) const {
  const std::string key(name);
  const int index = sqlite3_bind_parameter_index(slot_->stmt, key.c_str());
  if (index == 0) throw database_error("no parameter named " + key, SQLITE_RANGE);
  return index;
}

std::size_t Statement::row_hint() const {
  return slot_->last_rows;
}

void Statement::set_row_hint(std::size_t rows) {
  slot_->last_rows = rows;
}

void Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) throw last_error(slot_->stmt);
}

Statement& Statement::bind(std::string_view name, std::nullptr_t) {
  check_bind(sqlite3_bind_null(slot_->stmt, parameter_index(name)));
  return *this;
}

Statement& Statement::bind(std::string_view name, bool value) {
  return bind(name, static_cast<std::int64_t>(value ? 1 : 0));
}

Statement& Statement::bind(std::string_view name, int value) {
  return bind(name, static_cast<std::int64_t>(value));
}

Statement& Statement::bind(std::string_view name, std::int64_t value) {
  check_bind(sqlite3_bind_int64(slot_->stmt, parameter_index(name), value));
  return *this;
}

Statement& Statement::bind(std::string_view name, double value) {
  check_bind(sqlite3_bind_double(slot_->stmt, parameter_index(name), value));
  return *this;
}

void Statement::bind_text(int index, std::string_view text) {
  // A null data pointer would bind NULL; an empty text must stay an empty TEXT.
  static constexpr char kEmpty[] = "";
  check_bind(sqlite3_bind_text64(slot_->stmt, index, text.empty() ? kEmpty : text.data(),
                                 text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind(std::string_view name, std::string_view text) {
  bind_text(parameter_index(name), text);
  return *this;
}

Statement& Statement::bind_at(int position, std::string_view text) {
  if (position < 1 || position > sqlite3_bind_parameter_count(slot_->stmt)) {
    throw database_error("no parameter at position " + std::to_string(position), SQLITE_RANGE);
  }
  bind_text(position, text);
  return *this;
}

Statement& Statement::bind(std::string_view name, const std::optional<std::string>& text) {
  if (!text) return bind(name, nullptr);
  return bind(name, std::string_view(*text));
}

Statement& Statement::bind(std::string_view name, std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kEmpty[1] = {0};
  check_bind(sqlite3_bind_blob64(slot_->stmt, parameter_index(name),
                                 bytes.empty() ? kEmpty : bytes.data(), bytes.size(),
                                 SQLITE_TRANSIENT));
  return *this;
}

const Row* Statement::next() {
  if (done_) return nullptr;
  if (!stepped_) {
    if (slot_->writes) {
      connection_->start_write_statement();
      writing_ = true;
    }
    stepped_ = true;
  }
  const int rc = sqlite3_step(slot_->stmt);
  if (rc == SQLITE_DONE) {
    done_ = true;
    finish();
    return nullptr;
  }
  if (rc != SQLITE_ROW) {
    done_ = true;
    Error error = last_error(slot_->stmt);
    // An autocommit statement's failure rolls its transaction back; reset to be sure before
    // the write path is handed on.
    sqlite3_reset(slot_->stmt);
    finish();
    throw error;
  }
  if (!row_) {
    // Names are taken once per execution: SQLite may have prepared the statement afresh.
    const int count = sqlite3_column_count(slot_->stmt);
    slot_->names.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(slot_->stmt, i);
      slot_->names[static_cast<std::size_t>(i)] = name ? name : "";
    }
    row_.emplace(slot_->stmt, &slot_->names);
  }
  return &*row_;
}

std::int64_t Statement::run() {
  while (next() != nullptr) {
  }
  return sqlite3_changes64(sqlite3_db_handle(slot_->stmt));
}

}  // namespace quenlow::db
