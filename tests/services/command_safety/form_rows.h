// The rows of the tables of command forms: a kind, a command line, whether the gate asks and,
// for a row that asks, the class of effect that makes it ask.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {

struct FormRow {
  std::string kind;
  std::string line;
  bool asks;
  std::optional<EffectClass> because = std::nullopt;  // the finding's class, when the row asks
};

// A row that asks for the reason `because`.
inline FormRow asks_because(std::string kind, std::string line, EffectClass because) {
  return {std::move(kind), std::move(line), true, because};
}
// A row that runs unasked.
inline FormRow runs(std::string kind, std::string line) {
  return {std::move(kind), std::move(line), false};
}

// The reason a table's asking rows ask for unless a row names its own: that of the row's kind
// where `kinds` names one, else `table`.
struct RowClasses {
  std::optional<EffectClass> table = std::nullopt;
  std::map<std::string, EffectClass> kinds = {};
};

// `rows`, each asking row that names no class given the one `classes` holds for it.
inline std::vector<FormRow> naming_classes(const RowClasses& classes, std::vector<FormRow> rows) {
  for (FormRow& row : rows) {
    if (!row.asks || row.because) continue;
    const auto kind = classes.kinds.find(row.kind);
    row.because = kind != classes.kinds.end() ? kind->second : classes.table;
  }
  return rows;
}

inline void PrintTo(const FormRow& row, std::ostream* out) {
  *out << row.kind << ": " << testing::PrintToString(row.line) << (row.asks ? " asks" : " runs");
  if (row.because) *out << " (" << to_string(*row.because) << ")";
}

// Checks `row` against the check's answer in `place`: its verdict, and the class it names.
inline void expect_row(const FormRow& row, const CommandPlace& place) {
  const std::optional<Finding> finding = judge(row.line, place);
  const std::string found =
      finding ? std::string(to_string(finding->kind)) + ": " + finding->words : "none";
  EXPECT_EQ(finding.has_value(), row.asks) << found;
  if (row.because && finding) {
    EXPECT_EQ(to_string(finding->kind), to_string(*row.because)) << found;
  }
}

// "12_kind_words_of_the_line", the name of a row in a parameterised test.
inline std::string form_row_name(const testing::TestParamInfo<FormRow>& info) {
  return testing_names::case_name(info.index, info.param.kind + " " + info.param.line);
}

// The place most lines run in: the working folder /work/project.
inline const CommandPlace kProjectFolder{.working_dir = "/work/project", .cwd = {}};

// A table of forms with the place its lines run in.
struct FormTable {
  std::string name;
  CommandPlace place;
  std::vector<FormRow> rows;
};

// The tables the suite's files declare, which every_form_test.cpp judges together.
std::vector<FormTable> command_line_tables();      // dangerous_command_test.cpp
std::vector<FormTable> destructive_form_tables();  // destructive_forms_test.cpp
std::vector<FormTable> file_rewrite_tables();      // file_rewrite_forms_test.cpp
std::vector<FormTable> history_store_tables();     // history_store_and_help_forms_test.cpp
std::vector<FormTable> folder_option_tables();     // folder_option_forms_test.cpp
std::vector<FormTable> attribute_tables();         // attribute_forms_test.cpp
std::vector<FormTable> version_control_tables();   // version_control_forms_test.cpp
std::vector<FormTable> system_state_tables();      // system_state_forms_test.cpp
std::vector<FormTable> computed_target_tables();   // computed_target_forms_test.cpp
std::vector<FormTable> unchanging_call_tables();   // unchanging_call_forms_test.cpp
std::vector<FormTable> listed_program_tables();    // listed_programs_test.cpp
std::vector<FormTable> outside_path_tables();      // outside_path_forms_test.cpp
std::vector<FormTable> system_program_tables();    // system_program_forms_test.cpp
std::vector<FormTable> handed_on_tables();         // handed_on_forms_test.cpp
std::vector<FormTable> ordinary_line_tables();     // ordinary_agent_lines_test.cpp
std::vector<FormTable> mended_form_tables();       // mended_forms_test.cpp

}  // namespace quenlow::services::command_safety
