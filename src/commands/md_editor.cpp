#include "commands/md_editor.h"

#include <optional>
#include <string>

#include "app/command/command.h"
#include "app/state/md_editor_state.h"
#include "db/pool.h"
#include "records/command_results.h"

namespace quenlow::commands::md_editor {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::optional<records::MdEditorTarget>(app::MdEditorState&)>(
        "get_md_editor_target", app::kSync),
    app::planned<void(app::App&, app::MdEditorState&, const OpenMdEditorArgs&)>("open_md_editor",
                                                                                app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, app::MdEditorState&)>("read_md_editor_content",
                                                                         app::kAsync),
    app::planned<void(app::App&, db::Pool&, app::MdEditorState&, const SaveMdDocumentArgs&)>(
        "save_md_document", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::md_editor
