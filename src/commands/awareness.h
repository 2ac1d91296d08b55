// The awareness commands of the agent area: an agent's awareness files and voice file, the user
// profile and an agent's memory of a workspace, backup, restore and clearing, the awareness
// index and statistics, the activity figures and the daily log. Their rows are in the area's
// table (agents.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/workspace_args.h"
#include "records/command_results.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}
namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::agents {

// The agent whose awareness files a command reads or changes.
struct AgentIdArgs {
  std::string agent_id;

  static constexpr auto json_record() {
    return json::record("AgentIdArgs", json::field("agentId", &AgentIdArgs::agent_id));
  }
};

struct AwarenessFileArgs {
  std::string agent_id;
  std::string file;

  static constexpr auto json_record() {
    return json::record("AwarenessFileArgs", json::field("agentId", &AwarenessFileArgs::agent_id),
                        json::field("file", &AwarenessFileArgs::file));
  }
};

struct SaveAwarenessFileArgs {
  std::string agent_id;
  std::string file;
  std::string content;

  static constexpr auto json_record() {
    return json::record("SaveAwarenessFileArgs",
                        json::field("agentId", &SaveAwarenessFileArgs::agent_id),
                        json::field("file", &SaveAwarenessFileArgs::file),
                        json::field("content", &SaveAwarenessFileArgs::content));
  }
};

struct WriteVoiceMemoryArgs {
  std::string agent_id;
  std::string content;

  static constexpr auto json_record() {
    return json::record("WriteVoiceMemoryArgs",
                        json::field("agentId", &WriteVoiceMemoryArgs::agent_id),
                        json::field("content", &WriteVoiceMemoryArgs::content));
  }
};

struct WriteUserProfileArgs {
  std::string content;

  static constexpr auto json_record() {
    return json::record("WriteUserProfileArgs",
                        json::field("content", &WriteUserProfileArgs::content));
  }
};

struct WriteMidMemoryArgs {
  std::string agent_id;
  std::string workspace;
  std::string content;

  static constexpr auto json_record() {
    return json::record("WriteMidMemoryArgs", json::field("agentId", &WriteMidMemoryArgs::agent_id),
                        json::field("workspace", &WriteMidMemoryArgs::workspace),
                        json::field("content", &WriteMidMemoryArgs::content));
  }
};

struct ExportAwarenessArgs {
  std::string agent_id;
  std::string target_dir;

  static constexpr auto json_record() {
    return json::record("ExportAwarenessArgs",
                        json::field("agentId", &ExportAwarenessArgs::agent_id),
                        json::field("targetDir", &ExportAwarenessArgs::target_dir));
  }
};

struct ImportAwarenessArgs {
  std::string agent_id;
  std::string zip_path;

  static constexpr auto json_record() {
    return json::record("ImportAwarenessArgs",
                        json::field("agentId", &ImportAwarenessArgs::agent_id),
                        json::field("zipPath", &ImportAwarenessArgs::zip_path));
  }
};

// The answer of get_awareness_index: "ready" with the stored count, or 0 and "not_created".
struct AwarenessIndexStatus {
  std::uint64_t file_count = 0;
  std::string status;

  static constexpr auto json_record() {
    return json::record("AwarenessIndexStatus",
                        json::field("file_count", &AwarenessIndexStatus::file_count),
                        json::field("status", &AwarenessIndexStatus::status));
  }
};

// The application data folder the commands work in.
std::filesystem::path app_data_dir(const core::App& app);

// Awareness files (soul.md, agents.md, voice.md; CLAUDE.md of the bound workspace). The writing
// commands mirror the agent's files into the bound workspace before they answer.
std::vector<records::AwarenessFileEntry> list_awareness_files(core::App& app, db::Pool& pool,
                                                              const AgentIdArgs& args);
std::string read_awareness_file(core::App& app, db::Pool& pool, const AwarenessFileArgs& args);
void save_awareness_file(core::App& app, db::Pool& pool, const SaveAwarenessFileArgs& args);
void reset_awareness_file(core::App& app, db::Pool& pool, const AwarenessFileArgs& args);
std::string read_voice_memory(core::App& app, db::Pool& pool, const AgentIdArgs& args);
void write_voice_memory(core::App& app, db::Pool& pool, const WriteVoiceMemoryArgs& args);

// The user profile and an agent's memory of a workspace ("" when a file cannot be read).
std::string read_user_profile(core::App& app);
void write_user_profile(core::App& app, const WriteUserProfileArgs& args);
std::string read_mid_memory(core::App& app, db::Pool& pool, const AgentWorkspaceArgs& args);
void write_mid_memory(core::App& app, db::Pool& pool, const WriteMidMemoryArgs& args);

// Backup, restore, clearing and the folder in the file manager.
std::string export_awareness(core::App& app, db::Pool& pool, const ExportAwarenessArgs& args);
std::uint64_t import_awareness(core::App& app, db::Pool& pool, const ImportAwarenessArgs& args);
std::uint64_t clear_awareness_memory(core::App& app, db::Pool& pool, const AgentIdArgs& args);
void open_awareness_dir(core::App& app, db::Pool& pool, const AgentIdArgs& args);

// The awareness index, statistics, activity and daily log.
std::uint64_t rebuild_awareness_index(core::App& app, db::Pool& pool, const AgentIdArgs& args);
AwarenessIndexStatus get_awareness_index(core::App& app, db::Pool& pool, const AgentIdArgs& args);
records::AwarenessIndexStats get_awareness_stats(core::App& app, db::Pool& pool,
                                                 const AgentIdArgs& args);
records::AwarenessActivity get_awareness_activity(core::App& app, db::Pool& pool,
                                                  const AgentWorkspaceArgs& args);
std::vector<records::DailyLogGroup> list_daily_logs(const WorkspaceArgs& args);

}  // namespace quenlow::commands::agents
