#include "services/agent/run/awareness_bundle.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "db/queries.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/templates.h"
#include "services/agent_files/workspace_key.h"
#include "services/context/regular_file.h"
#include "support/text/trim.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;

bool is_blank(std::string_view text) {
  return text::trim(text).empty();
}

// The file's text when it is a readable regular UTF-8 file that is not blank.
std::optional<std::string> non_blank_text(const fs::path& path) {
  std::optional<std::string> text = context::read_regular_text(path);
  if (!text || is_blank(*text)) return std::nullopt;
  return text;
}

// Every readable, non-blank file of the awareness folder, in listing order.
void add_awareness_files(const fs::path& folder, std::vector<prompt::ContextFile>& files) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const fs::directory_iterator end; entries != end;) {
    const fs::path path = entries->path();
    if (std::optional<std::string> text = non_blank_text(path)) {
      files.push_back(
          {agent_files::awareness_file_title(path.filename().native()), std::move(*text)});
    }
    entries.increment(error);
    if (error) break;
  }
}

// The user profile, none when it is blank or still the set-up template: nothing is known of the
// user then.
std::optional<std::string> user_profile_text(const fs::path& data_dir) {
  std::optional<std::string> text = non_blank_text(agent_files::user_profile_path(data_dir));
  if (text && text::trim(*text) == text::trim(agent_files::kUserProfileTemplate))
    return std::nullopt;
  return text;
}

}  // namespace

std::string run_agent_id(std::string_view agent_id) {
  const std::string_view trimmed = text::trim(agent_id);
  if (trimmed.empty() || !agent_files::is_plain_component(trimmed)) {
    return std::string(db::queries::kBuiltinAgentId);
  }
  return std::string(trimmed);
}

AwarenessBundle load_awareness_bundle(const std::optional<fs::path>& data_dir, const db::Pool& pool,
                                      std::string_view agent_id, const fs::path& workspace_dir) {
  AwarenessBundle bundle;
  if (!data_dir) return bundle;
  bundle.agent_id = run_agent_id(agent_id);
  bundle.memory_enabled = true;
  try {
    if (std::optional<db::Agent> row = db::queries::get_agent(pool, bundle.agent_id)) {
      bundle.name = std::move(row->name);
      bundle.system_prompt = std::move(row->system_prompt);
      bundle.style_preset = std::move(row->style_preset);
      bundle.style_prompt = std::move(row->style_prompt);
      bundle.memory_enabled = row->memory_enabled;
    }
  } catch (const std::exception&) {
    // Without the row the run goes on with empty texts and memory on.
  }
  add_awareness_files(agent_files::agent_awareness_dir(*data_dir, bundle.agent_id),
                      bundle.awareness_files);
  if (!workspace_dir.empty()) {
    if (std::optional<std::string> text = non_blank_text(workspace_dir / "CLAUDE.md")) {
      bundle.awareness_files.push_back({std::string(kCompatibilityLabel), std::move(*text)});
    }
  }
  if (bundle.memory_enabled) {
    const std::string key = agent_files::workspace_key(workspace_dir.native());
    bundle.memory = non_blank_text(agent_files::agent_memory_path(*data_dir, bundle.agent_id, key) /
                                   "memory.md");
    bundle.user_profile = user_profile_text(*data_dir);
  }
  return bundle;
}

prompt::AgentPromptContext prompt_context(AwarenessBundle&& bundle) {
  return prompt::AgentPromptContext{std::move(bundle.name),
                                    std::move(bundle.system_prompt),
                                    std::move(bundle.style_preset),
                                    std::move(bundle.style_prompt),
                                    std::move(bundle.awareness_files),
                                    std::move(bundle.memory),
                                    std::move(bundle.user_profile),
                                    bundle.memory_enabled};
}

}  // namespace quenlow::services::agent
