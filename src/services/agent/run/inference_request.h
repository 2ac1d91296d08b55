// The request half of an iteration: the tools offered in the run's modes, the request body
// (keys in byte order), its time-outs, the request dump and the smart-tier header.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/agent/run/run_options.h"
#include "services/tools/tool_definition.h"
#include "support/json/value.h"

namespace quenlow::services::agent {

using tools::ToolDefinition;

inline constexpr std::uint32_t kDefaultMaxTokens = 16384;
inline constexpr std::uint32_t kRaisedMaxTokens = 32768;

// 32768 when the user enabled thinking, else 16384.
std::uint32_t initial_max_tokens(const AgentRunOptions& options);

// The option clamped to 0…1.5; without it 0.6 in modes "quest" and "code", else 0.8.
double request_temperature(const AgentRunOptions& options);

// The tools the run offers: `definitions` (built-in then MCP; none when tools are off) without
// the media and index tools its workspace mode does not use, then DispatchExpert in team mode
// "experts" with workspace mode "code".
std::vector<ToolDefinition> offered_tools(std::vector<ToolDefinition> definitions,
                                          const AgentRunOptions& options,
                                          const std::optional<ToolDefinition>& dispatch_expert);

// [{"function": {"description", "name", "parameters"}, "type": "function"}, ...]
json::Value to_openai_tools(const std::vector<ToolDefinition>& definitions);

// The time-outs of each inference request: connecting, and the whole exchange including a
// streamed body.
inline constexpr std::chrono::milliseconds kInferenceConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kInferenceTotalTimeout{300'000};

// The concrete model of a smart tier ("auto", or "tier:…"): the header's value when it is
// present, visible ASCII or tabs only, and differs from `live_model`.
std::optional<std::string> resolved_tier_model(std::string_view live_model,
                                               std::optional<std::string_view> header);

// "req_dump_iter{position}.json" in `data_dir`, replaced, owner-only. The folder is not
// created; failures are ignored.
void write_request_dump(const std::filesystem::path& data_dir, std::uint64_t position,
                        std::string_view body);

}  // namespace quenlow::services::agent
