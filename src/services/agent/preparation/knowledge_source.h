// What the knowledge catalogue of code runs needs of the knowledge service: the workspace's
// card summaries and its wiki file. An interface, so tests can give a run cards of their own.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenlow::services::agent {

// The members of a card summary the catalogue lists; a member that is not a text is none.
struct CardSummary {
  std::optional<std::string> title;
  std::optional<std::string> summary;
};

class KnowledgeSource {
 public:
  virtual ~KnowledgeSource() = default;

  // The cards of the workspace in their list order; none when they cannot be listed. Blocking
  // I/O; any thread.
  virtual std::optional<std::vector<CardSummary>> list_cards(
      const std::filesystem::path& workspace_dir) const = 0;
  // The workspace's wiki file: .quenlow/knowledge/WIKI.md. Pure.
  virtual std::filesystem::path wiki_path(const std::filesystem::path& workspace_dir) const;
};

// The knowledge service's catalogue (services/knowledge list_cards): every card of
// .quenlow/knowledge/cards in listing order, with its title ("未命名卡片" without one) and
// summary.
std::shared_ptr<const KnowledgeSource> catalogue_knowledge_source();

}  // namespace quenlow::services::agent
