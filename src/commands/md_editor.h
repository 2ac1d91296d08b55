// The Markdown editor window's commands: the target it edits, opening the window on a target,
// and reading and saving the target's document.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "records/command_results.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}
namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::md_editor {

class MdEditorState;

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
  // The target the editor loaded the text for; when given, the save is refused unless it is
  // still the current target, so a text never lands in another document.
  std::optional<records::MdEditorTarget> target;

  static constexpr auto json_record() {
    return json::record("SaveMdDocumentArgs", json::field("content", &SaveMdDocumentArgs::content),
                        json::field("target", &SaveMdDocumentArgs::target));
  }
};

// The text of a save whose loaded target is no longer the current one.
inline constexpr const char* kTargetChanged = "编辑的文档已切换，本次修改未保存";

// The current target; none before the first open.
std::optional<records::MdEditorTarget> get_md_editor_target(MdEditorState& state);
// Stores the target, then switches the open editor window ("md-editor:open") and brings it to
// the front, or builds the window. Throws core::HostError when the build fails.
void open_md_editor(core::App& app, MdEditorState& state, const OpenMdEditorArgs& args);
// The current target's document; "没有待编辑的文档" before the first open.
std::string read_md_editor_content(core::App& app, db::Pool& pool, MdEditorState& state);
// Writes `content` into the current target's document; "没有待保存的文档" before the first
// open, kTargetChanged when `target` is given and no longer current.
void save_md_document(core::App& app, db::Pool& pool, MdEditorState& state,
                      const SaveMdDocumentArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::md_editor
