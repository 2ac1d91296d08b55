#include "commands/file_ops.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command/command.h"
#include "app/state/artifact_viewer_state.h"
#include "records/command_results.h"

namespace quenlow::commands::file_ops {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::optional<std::string>(app::ArtifactViewerState&)>("get_artifact_viewer_path",
                                                                        app::kSync),
    app::planned<void(const PathArgs&)>("reveal_in_folder", app::kSync),
    app::planned<void(app::App&, const PathArgs&)>("open_with_system", app::kSync),
    app::planned<void(app::App&, app::ArtifactViewerState&, const OpenArtifactWindowArgs&)>(
        "open_artifact_window", app::kAsync),
    app::planned<std::string(const PathArgs&)>("read_file_content", app::kAsync),
    app::planned<void(const WriteFileContentArgs&)>("write_file_content", app::kAsync),
    app::planned<std::string(const PathArgs&)>("read_file_base64", app::kAsync),
    app::planned<std::vector<records::DirEntryInfo>(const PathArgs&)>("list_directory",
                                                                      app::kAsync),
    app::planned<WorkspaceStatus(const PathArgs&)>("workspace_status", app::kAsync),
    app::planned<std::uint64_t(const PathArgs&)>("get_file_size", app::kAsync),
    app::planned<void(const CreateZipArgs&)>("create_zip", app::kAsync),
    app::planned<void(const ExtractZipArgs&)>("extract_zip", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::file_ops
