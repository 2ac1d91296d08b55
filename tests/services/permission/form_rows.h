// The rows of the tables of command forms: a kind, a command line and whether the gate asks.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"

namespace quenlow::services::permission {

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

}  // namespace quenlow::services::permission
