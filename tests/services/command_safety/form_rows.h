// The tables of command forms: each a name, the place its lines run in and its rows, a row a
// kind, a command line and, for a row that asks, the class of effect it asks for. A table
// registers itself where it is written, and every_form_test.cpp judges every row registered.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {

struct FormRow {
  std::string kind;
  std::string line;
  std::optional<EffectClass> asks_for;  // none: the line runs unasked
};

// A row that asks for the reason `effect`.
inline FormRow asks(EffectClass effect, std::string kind, std::string line) {
  return {std::move(kind), std::move(line), effect};
}
// A row that runs unasked.
inline FormRow runs(std::string kind, std::string line) {
  return {std::move(kind), std::move(line), std::nullopt};
}

void PrintTo(const FormRow& row, std::ostream* out);

// Checks `row` against the check's answer in `place`: its verdict, and the class it asks for.
void expect_row(const FormRow& row, const CommandPlace& place);

// The place most lines run in: the working folder /work/project.
inline const CommandPlace kProjectFolder{.working_dir = "/work/project", .cwd = {}};

struct FormTable {
  std::string name;
  CommandPlace place;
  std::vector<FormRow> rows;
};

// Defining one adds a table to the registered tables, where its rows are written:
// `const RegisteredTable kXTable{"x", kProjectFolder, kXRows};`.
struct RegisteredTable {
  RegisteredTable(std::string name, CommandPlace place, std::vector<FormRow> rows);
};

// Every table registered, in the order of their names.
const std::vector<FormTable>& registered_tables();

}  // namespace quenlow::services::command_safety
