// The workspace knowledge commands: its status, wiki and cards, and their generation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/workspace_args.h"
#include "core/command_spec.h"
#include "db/pool.h"
#include "services/knowledge/card_catalogue.h"
#include "services/knowledge/knowledge_state.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}

namespace quenlow::commands::knowledge {

inline constexpr std::string_view kNoWikiError = "尚未生成";

// The answer of get_knowledge_status.
struct KnowledgeStatus {
  std::uint64_t card_count = 0;
  bool wiki_exists = false;

  static constexpr auto json_record() {
    return json::record("KnowledgeStatus", json::field("card_count", &KnowledgeStatus::card_count),
                        json::field("wiki_exists", &KnowledgeStatus::wiki_exists));
  }
};

// The number of cards and whether WIKI.md is a regular file; the folder is not checked.
KnowledgeStatus get_knowledge_status(const WorkspaceArgs& args);
// The wiki's text; kNoWikiError when it is missing, unreadable or not UTF-8.
std::string read_knowledge_wiki(const WorkspaceArgs& args);
// The catalogue in folder order.
std::vector<services::knowledge::CardSummary> list_knowledge_cards(const WorkspaceArgs& args);
// Starts a generation in the background and answers at once ("工作目录不存在",
// "知识生成已在进行中"). The pool is the command's by its contract; a generation needs none.
void generate_knowledge(core::App& app, db::Pool& pool, services::knowledge::KnowledgeState& state,
                        const WorkspaceArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::knowledge
