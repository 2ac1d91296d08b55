#include "commands/file_ops.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/artifact_viewer_state.h"
#include "core/command.h"
#include "records/command_results.h"

namespace quenlow::commands::file_ops {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::optional<std::string>(commands::file_ops::ArtifactViewerState&)>(
        "get_artifact_viewer_path", core::kSync),
    core::planned<void(const PathArgs&)>("reveal_in_folder", core::kSync),
    core::planned<void(core::App&, const PathArgs&)>("open_with_system", core::kSync),
    core::planned<void(core::App&, commands::file_ops::ArtifactViewerState&,
                       const OpenArtifactWindowArgs&)>("open_artifact_window", core::kAsync),
    core::planned<std::string(const PathArgs&)>("read_file_content", core::kAsync),
    core::planned<void(const WriteFileContentArgs&)>("write_file_content", core::kAsync),
    core::planned<std::string(const PathArgs&)>("read_file_base64", core::kAsync),
    core::planned<std::vector<records::DirEntryInfo>(const PathArgs&)>("list_directory",
                                                                       core::kAsync),
    core::planned<WorkspaceStatus(const PathArgs&)>("workspace_status", core::kAsync),
    core::planned<std::uint64_t(const PathArgs&)>("get_file_size", core::kAsync),
    core::planned<void(const CreateZipArgs&)>("create_zip", core::kAsync),
    core::planned<void(const ExtractZipArgs&)>("extract_zip", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::file_ops
