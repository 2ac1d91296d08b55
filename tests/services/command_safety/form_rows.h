// The rows of the tables of command forms: a kind, a command line and whether the gate asks.
#pragma once

#include <gtest/gtest.h>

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
};

inline void PrintTo(const FormRow& row, std::ostream* out) {
  *out << row.kind << ": " << testing::PrintToString(row.line) << (row.asks ? " asks" : " runs");
}

// "12_kind_words_of_the_line", the name of a row in a parameterised test.
inline std::string form_row_name(const testing::TestParamInfo<FormRow>& info) {
  return testing_names::case_name(info.index, info.param.kind + " " + info.param.line);
}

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

}  // namespace quenlow::services::command_safety
