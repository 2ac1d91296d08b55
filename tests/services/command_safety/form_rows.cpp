#include "form_rows.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace quenlow::services::command_safety {
namespace {

std::vector<FormTable>& table_registry() {
  static std::vector<FormTable> tables;
  return tables;
}

}  // namespace

void PrintTo(const FormRow& row, std::ostream* out) {
  *out << row.kind << ": " << testing::PrintToString(row.line);
  *out << (row.asks_for ? " asks (" + std::string(to_string(*row.asks_for)) + ")" : " runs");
}

void expect_row(const FormRow& row, const CommandPlace& place) {
  const std::optional<Finding> finding = judge(row.line, place);
  const std::string found =
      finding ? std::string(to_string(finding->kind)) + ": " + finding->words : "none";
  EXPECT_EQ(finding.has_value(), row.asks_for.has_value()) << found;
  if (row.asks_for && finding) {
    EXPECT_EQ(to_string(finding->kind), to_string(*row.asks_for)) << found;
  }
}

RegisteredTable::RegisteredTable(std::string name, CommandPlace place, std::vector<FormRow> rows) {
  std::vector<FormTable>& tables = table_registry();
  const auto after = std::ranges::upper_bound(tables, name, {}, &FormTable::name);
  tables.insert(after, {std::move(name), std::move(place), std::move(rows)});
}

const std::vector<FormTable>& registered_tables() {
  return table_registry();
}

}  // namespace quenlow::services::command_safety
