/*
 * Opens, reads and saves one document at a time through the single target held in MdEditorState.
 * Opening stores the target, and reading and saving fetch it from there before handing it to
 * read_md_document or write_md_document, so both throw until a first open has happened.
 */
#include "commands/md_editor.h"

#include <optional>
#include <string>

#include "commands/awareness.h"
#include "commands/command_error.h"
#include "commands/md_document.h"
#include "commands/md_editor_state.h"
#include "commands/second_window.h"
#include "core/app.h"
#include "core/command.h"
#include "db/pool.h"
#include "records/app_events.h"

namespace quenlow::commands::md_editor {

namespace {

constexpr std::string_view kEditorLabel = "md-editor";

}  // namespace

std::optional<records::MdEditorTarget> get_md_editor_target(MdEditorState& state) {
  return state.get();
}

void open_md_editor(core::App& app, MdEditorState& state, const OpenMdEditorArgs& args) {
  // Stored first: a new window's first question and an existing one's reload both see it.
  state.set({args.path, args.title, args.save_kind, args.agent_id, args.workspace});
  // An open window is reused and only told the path; title, save kind, agent and workspace have to
  // come from the state, which get_md_editor_target hands out.
  if (app.host().has_window(kEditorLabel)) {
    present_window(app, kEditorLabel, records::MdEditorOpenEvent{args.path});
    return;
  }
  build_window(app, second_window_spec(kEditorLabel, "Quenlow 文档编辑", 920, 680, 560, 420,
                                       WindowFrame::kSystem));
}

std::string read_md_editor_content(core::App& app, db::Pool& pool, MdEditorState& state) {
  const std::optional<records::MdEditorTarget> target = state.get();
  if (!target) throw CommandError("没有待编辑的文档");
  return read_md_document(agents::app_data_dir(app), pool, *target);
}

void save_md_document(core::App& app, db::Pool& pool, MdEditorState& state,
                      const SaveMdDocumentArgs& args) {
  // The comparison and the write both use this one local copy, so an open that replaces the state
  // in between cannot redirect the text.
  const std::optional<records::MdEditorTarget> target = state.get();
  if (!target) throw CommandError("没有待保存的文档");
  // With text loaded for a.md and the window since switched to b.md, the targets differ and
  // nothing is written. A save without a target skips the comparison and goes to the current
  // document.
  if (args.target && *args.target != *target) throw CommandError(kTargetChanged);
  write_md_document(agents::app_data_dir(app), pool, *target, args.content);
}

namespace {

constexpr core::CommandSpec kCommands[] = {
    core::command<&get_md_editor_target>("get_md_editor_target", core::kSync),
    core::command<&open_md_editor>("open_md_editor", core::kAsync),
    core::command<&read_md_editor_content>("read_md_editor_content", core::kAsync),
    core::command<&save_md_document>("save_md_document", core::kAsync),
};

}  // namespace

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::md_editor
