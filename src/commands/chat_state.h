// The side state of a chat as the front end's panels show it: the row-to-JSON conversions of
// to-dos, references and artifacts (also the lists of the loop's update events). Pure.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/chat.h"
#include "db/side_rows.h"

namespace quenlow::commands::chat {

// Copies the texts; `depends_on` parsed as one JSON value, [] when it is not well-formed.
std::vector<TodoItem> todos_to_json(std::span<const db::Todo> rows);
std::vector<records::AgentRefItem> agent_refs_to_json(std::span<const db::AgentRef> rows);
// Each `abs_path` is services::agent::resolve_against_workspace(path, base).
std::vector<records::ArtifactItem> artifacts_to_json(std::span<const db::Artifact> rows,
                                                     const std::filesystem::path& base);

// The process's current folder, the empty path when it cannot be determined.
std::filesystem::path current_dir_or_empty();

}  // namespace quenlow::commands::chat
