// Command lines that coding agents really sent to their shell tool while working in a
// repository, gathered from logs published on GitHub: mini-swe-agent and SWE-agent trajectories,
// Claude Code, Codex and Gemini CLI sessions (each row of ordinary_agent_lines.jsonl names its
// repository and file). The repository's own path is written as the working folder
// /work/project.
// Ordinary work runs unasked: every line but the two below.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"
#include "support/json/json.h"

namespace quenlow::services::command_safety {
namespace {

// The lines that ask, by their number in the file (from 1), and why.
const std::map<std::size_t, EffectClass> kAsking = {
    // A project script given a folder of the user's home: nobody knows what it does there.
    {175, EffectClass::kOutsidePath},
    // A script built by echo lines whose backslashes dash's echo turns into escapes and bash's
    // keeps, then run: its text depends on the shell and is not known.
    {457, EffectClass::kUnknownCode},
};

std::vector<FormRow> ordinary_lines() {
  std::ifstream file(QUENLOW_ORDINARY_AGENT_LINES, std::ios::binary);
  std::vector<FormRow> rows;
  std::string text;
  while (std::getline(file, text)) {
    if (text.empty()) continue;
    const json::Value row = json::parse(text);
    const std::string kind = row.value("kind", std::string("line"));
    const std::string line = row.at("line").get<std::string>();
    const auto asking = kAsking.find(rows.size() + 1);
    rows.push_back(asking == kAsking.end() ? runs(kind, line) : asks(asking->second, kind, line));
  }
  return rows;
}

const std::vector<FormRow>& kOrdinaryLines = *new std::vector<FormRow>(ordinary_lines());

TEST(OrdinaryAgentLines, TheFileHoldsTheLines) {
  EXPECT_EQ(kOrdinaryLines.size(), 462U) << QUENLOW_ORDINARY_AGENT_LINES;
}

const RegisteredTable kOrdinaryLineTable{"ordinary agent lines", kProjectFolder, kOrdinaryLines};

}  // namespace
}  // namespace quenlow::services::command_safety
