// The agent commands: the agents, their awareness files and memory, daily logs and the bound
// workspace.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/workspace_args.h"
#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::agents {

struct CreateAgentArgs {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> avatar;

  static constexpr auto json_record() {
    return json::record("CreateAgentArgs", json::field("name", &CreateAgentArgs::name),
                        json::field("description", &CreateAgentArgs::description),
                        json::field("avatar", &CreateAgentArgs::avatar));
  }
};

// The fields given replace the stored ones.
struct UpdateAgentArgs {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> avatar;
  std::optional<std::string> system_prompt;
  std::optional<std::string> style_preset;
  std::optional<std::string> style_prompt;
  std::optional<std::string> default_model;
  std::optional<bool> memory_enabled;
  std::optional<bool> auto_reflect;

  static constexpr auto json_record() {
    return json::record("UpdateAgentArgs", json::field("id", &UpdateAgentArgs::id),
                        json::field("name", &UpdateAgentArgs::name),
                        json::field("description", &UpdateAgentArgs::description),
                        json::field("avatar", &UpdateAgentArgs::avatar),
                        json::field("systemPrompt", &UpdateAgentArgs::system_prompt),
                        json::field("stylePreset", &UpdateAgentArgs::style_preset),
                        json::field("stylePrompt", &UpdateAgentArgs::style_prompt),
                        json::field("defaultModel", &UpdateAgentArgs::default_model),
                        json::field("memoryEnabled", &UpdateAgentArgs::memory_enabled),
                        json::field("autoReflect", &UpdateAgentArgs::auto_reflect));
  }
};

// The agent row delete_agent removes.
struct AgentRowArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("AgentRowArgs", json::field("id", &AgentRowArgs::id));
  }
};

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

// One file of the awareness index.
struct AwarenessIndexFile {
  std::string file;
  std::uint64_t size = 0;

  static constexpr auto json_record() {
    return json::record("AwarenessIndexFile", json::field("file", &AwarenessIndexFile::file),
                        json::field("size", &AwarenessIndexFile::size));
  }
};

// The answer of rebuild_awareness_index.
struct AwarenessIndexRebuild {
  std::uint64_t file_count = 0;
  std::vector<AwarenessIndexFile> files;

  static constexpr auto json_record() {
    return json::record("AwarenessIndexRebuild",
                        json::field("file_count", &AwarenessIndexRebuild::file_count),
                        json::field("files", &AwarenessIndexRebuild::files));
  }
};

// The answer of get_awareness_index: "ready" or "not_created".
struct AwarenessIndexStatus {
  std::string status;
  std::uint64_t file_count = 0;

  static constexpr auto json_record() {
    return json::record("AwarenessIndexStatus",
                        json::field("status", &AwarenessIndexStatus::status),
                        json::field("file_count", &AwarenessIndexStatus::file_count));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::agents
