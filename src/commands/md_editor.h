// The Markdown editor window's commands.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::md_editor {

struct OpenMdEditorArgs {
  std::string path;
  std::string title;
  std::string save_kind;
  std::optional<std::string> agent_id;
  std::optional<std::string> workspace;

  static constexpr auto json_record() {
    return json::record("OpenMdEditorArgs", json::field("path", &OpenMdEditorArgs::path),
                        json::field("title", &OpenMdEditorArgs::title),
                        json::field("saveKind", &OpenMdEditorArgs::save_kind),
                        json::field("agentId", &OpenMdEditorArgs::agent_id),
                        json::field("workspace", &OpenMdEditorArgs::workspace));
  }
};

struct SaveMdDocumentArgs {
  std::string content;

  static constexpr auto json_record() {
    return json::record("SaveMdDocumentArgs", json::field("content", &SaveMdDocumentArgs::content));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::md_editor
