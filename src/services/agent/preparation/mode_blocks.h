// The blocks a run's modes add after its base prompt: in workspace mode "code" the knowledge
// catalogue, the confirmed-plan or plan-first block, the goal block, the expert-team block and
// the code block; the image, video and music blocks in their modes; the poster block in any
// mode that has a poster type and no image type. Built once per run, on the run's thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/agent/preparation/knowledge_source.h"
#include "services/agent/run/run_options.h"

namespace quenlow::services::agent {

// Cards the catalogue lists at most.
inline constexpr std::size_t kCatalogueCards = 80;

// The fixed blocks, each opening with "\n\n".
extern const std::string_view kPlanFirstBlock;
extern const std::string_view kExpertTeamBlock;

// The goal's objective: `goal_objective` when present (even empty), else "完成用户当前提出的需求".
std::string default_goal_objective(const std::optional<std::string>& goal_objective);

// The <knowledge_catalog> block of the first kCatalogueCards cards, with the wiki note when
// `has_wiki`; empty when there are no cards.
std::string knowledge_catalogue_block(const std::vector<CardSummary>& cards, bool has_wiki);

// Appends the blocks of `options`' modes to `prompt`, reading the catalogue of `workspace_dir`
// from `knowledge` in workspace mode "code". Never fails.
void append_mode_blocks(std::string& prompt, const AgentRunOptions& options,
                        const std::filesystem::path& workspace_dir,
                        const KnowledgeSource& knowledge);

}  // namespace quenlow::services::agent
