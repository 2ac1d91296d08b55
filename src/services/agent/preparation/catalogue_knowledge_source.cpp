// The knowledge source of runs: the knowledge service's card catalogue and wiki path.
#include "services/agent/preparation/knowledge_source.h"
#include "services/agent_files/workspace_layout.h"
#include "services/knowledge/card_catalogue.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;

// Adapts the knowledge service's cards to the smaller CardSummary of runs.
class CatalogueKnowledgeSource final : public KnowledgeSource {
 public:
  std::optional<std::vector<CardSummary>> list_cards(const fs::path& workspace_dir) const override {
    std::vector<CardSummary> cards;
    for (knowledge::CardSummary& card : knowledge::list_cards(workspace_dir)) {
      cards.push_back({std::move(card.title), std::move(card.summary)});
    }
    // An empty catalogue comes back as an empty list, not as none; an exception from the listing
    // passes through to the caller.
    return cards;
  }
};

}  // namespace

// The base class's default, which CatalogueKnowledgeSource inherits; an implementation with
// another layout can override it.
fs::path KnowledgeSource::wiki_path(const fs::path& workspace_dir) const {
  return agent_files::knowledge_wiki_path(workspace_dir);
}

std::shared_ptr<const KnowledgeSource> catalogue_knowledge_source() {
  return std::make_shared<const CatalogueKnowledgeSource>();
}

}  // namespace quenlow::services::agent
