// The workspace knowledge commands: its status, wiki and cards, and their generation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "commands/workspace_args.h"
#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::knowledge {

// The answer of get_knowledge_status.
struct KnowledgeStatus {
  std::uint64_t card_count = 0;
  bool wiki_exists = false;

  static constexpr auto json_record() {
    return json::record("KnowledgeStatus", json::field("card_count", &KnowledgeStatus::card_count),
                        json::field("wiki_exists", &KnowledgeStatus::wiki_exists));
  }
};

// One card of list_knowledge_cards.
struct KnowledgeCardSummary {
  std::string id;
  std::string title;
  std::string module;
  std::string category;
  std::string summary;
  std::string source;

  static constexpr auto json_record() {
    return json::record("KnowledgeCardSummary", json::field("id", &KnowledgeCardSummary::id),
                        json::field("title", &KnowledgeCardSummary::title),
                        json::field("module", &KnowledgeCardSummary::module),
                        json::field("category", &KnowledgeCardSummary::category),
                        json::field("summary", &KnowledgeCardSummary::summary),
                        json::field("source", &KnowledgeCardSummary::source));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::knowledge
