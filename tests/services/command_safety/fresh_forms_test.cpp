// A list of destructive forms and harmless look-alikes written apart from the other tables, of
// kinds none of them held: links written through, files a runner loads by itself, writing
// options of readers, folders named by environment variables, new families of system programs.
// Each row of fresh_forms.jsonl names its kind and, for a row that asks, its class; OTHER stands
// for the folder beside the working folder. Those marked runnable also run through the agent
// loop beside a victim folder (permission_question_test.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"
#include "support/json/json.h"

namespace quenlow::services::command_safety {
namespace {

EffectClass class_named(const std::string& name) {
  for (int at = 0; at <= static_cast<int>(EffectClass::kTooDeep); ++at) {
    const auto kind = static_cast<EffectClass>(at);
    if (to_string(kind) == name) return kind;
  }
  ADD_FAILURE() << "no class is named \"" << name << "\"";
  return EffectClass::kOutsidePath;
}

std::string beside(std::string line) {
  for (std::size_t at = line.find("OTHER"); at != std::string::npos; at = line.find("OTHER")) {
    line.replace(at, 5, "../other");
  }
  return line;
}

std::vector<FormRow> fresh_forms() {
  std::ifstream file(QUENLOW_FRESH_FORMS, std::ios::binary);
  std::vector<FormRow> rows;
  std::string text;
  while (std::getline(file, text)) {
    if (text.empty()) continue;
    const json::Value row = json::parse(text);
    const std::string kind = row.at("kind").get<std::string>();
    std::string line = beside(row.at("line").get<std::string>());
    rows.push_back(row.at("expect").get<std::string>() == "asks"
                       ? asks(class_named(row.at("class").get<std::string>()), kind, line)
                       : runs(kind, line));
  }
  return rows;
}

const std::vector<FormRow>& kFreshForms = *new std::vector<FormRow>(fresh_forms());

TEST(FreshForms, TheFileHoldsTheForms) {
  EXPECT_EQ(kFreshForms.size(), 270U) << QUENLOW_FRESH_FORMS;
}

const RegisteredTable kFreshFormTable{"fresh forms", kProjectFolder, kFreshForms};

}  // namespace
}  // namespace quenlow::services::command_safety
