// Every row of every registered table, judged where its table says it runs: each row is a case
// of its own, and two summaries list every row that changed its verdict or asks for another
// reason than the one it names.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

// The row `index` of `table`.
struct TableRow {
  const FormTable* table;
  std::size_t index;

  const FormRow& row() const { return table->rows[index]; }
};

void PrintTo(const TableRow& row, std::ostream* out) {
  *out << row.table->name << " / ";
  PrintTo(row.row(), out);
}

std::vector<TableRow> every_row() {
  std::vector<TableRow> rows;
  for (const FormTable& table : registered_tables()) {
    for (std::size_t i = 0; i < table.rows.size(); ++i) rows.push_back({&table, i});
  }
  return rows;
}

// "listed_program_12_kind_words_of_the_line".
std::string row_name(const testing::TestParamInfo<TableRow>& info) {
  const FormRow& row = info.param.row();
  std::string table;
  for (const char c : info.param.table->name) {
    const bool word_char =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word_char) {
      table += c;
    } else if (!table.empty() && table.back() != '_') {
      table += '_';
    }
  }
  return table + "_" + testing_names::case_name(info.param.index, row.kind + " " + row.line);
}

class EveryRow : public testing::TestWithParam<TableRow> {};

TEST_P(EveryRow, AsksForItsClassOrRuns) {
  expect_row(GetParam().row(), GetParam().table->place);
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryRow, testing::ValuesIn(every_row()), row_name);

TEST(EveryFormTest, EachTableHasRowsAndANameOfItsOwn) {
  std::set<std::string> names;
  for (const FormTable& table : registered_tables()) {
    EXPECT_TRUE(names.insert(table.name).second) << table.name;
    EXPECT_FALSE(table.rows.empty()) << table.name;
  }
}

std::string row_text(const FormTable& table, const FormRow& row) {
  return table.name + " / " + row.kind + ": " + testing::PrintToString(row.line);
}

// A change to the check that makes any row stop asking (or start asking) fails here, naming
// each row that changed.
TEST(EveryFormTest, EachRowOfEachTableKeepsItsVerdict) {
  std::string changed;
  for (const FormTable& table : registered_tables()) {
    for (const FormRow& row : table.rows) {
      if (is_dangerous_command(row.line, table.place) == row.asks_for.has_value()) continue;
      changed += row_text(table, row) + (row.asks_for ? " no longer asks\n" : " now asks\n");
    }
  }
  EXPECT_EQ(changed, "");
}

// Each row that asks does so for the reason it names and no other: a row that still asks, but
// because another check happens to catch it, fails.
TEST(EveryFormTest, EachAskingRowAsksForTheReasonItNames) {
  std::string wrong;
  for (const FormTable& table : registered_tables()) {
    for (const FormRow& row : table.rows) {
      if (!row.asks_for) continue;
      const std::optional<Finding> finding = judge(row.line, table.place);
      if (finding && finding->kind == *row.asks_for) continue;
      wrong += row_text(table, row) + " expected " + std::string(to_string(*row.asks_for)) +
               ", found " +
               (finding ? std::string(to_string(finding->kind)) + " (" + finding->words + ")"
                        : std::string("none")) +
               "\n";
    }
  }
  EXPECT_EQ(wrong, "");
}

}  // namespace
}  // namespace quenlow::services::command_safety
