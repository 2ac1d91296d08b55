#include "commands/md_editor.h"

#include <optional>
#include <string>

#include "commands/md_editor_state.h"
#include "core/command.h"
#include "db/pool.h"
#include "records/command_results.h"

namespace quenlow::commands::md_editor {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::optional<records::MdEditorTarget>(commands::md_editor::MdEditorState&)>(
        "get_md_editor_target", core::kSync),
    core::planned<void(core::App&, commands::md_editor::MdEditorState&, const OpenMdEditorArgs&)>(
        "open_md_editor", core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, commands::md_editor::MdEditorState&)>(
        "read_md_editor_content", core::kAsync),
    core::planned<void(core::App&, db::Pool&, commands::md_editor::MdEditorState&,
                       const SaveMdDocumentArgs&)>("save_md_document", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::md_editor
