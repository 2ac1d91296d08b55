#include "services/agent/run/inference_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "support/file/write_all.h"

namespace quenlow::services::agent {
namespace {

bool is_code_mode(std::string_view mode) {
  return mode == "quest" || mode == "code";
}

// Whether the workspace mode keeps `name`.
bool mode_keeps(std::string_view name, const AgentRunOptions& options) {
  const std::string& mode = options.workspace_mode;
  if (name == "SearchCodebase") return is_code_mode(mode);
  if (name == "GenerateVideo") return mode == "video";
  if (name == "GenerateMusic") return mode == "music";
  if (name == "GenerateImage") {
    return mode == "video" || (mode == "image" && !options.image_model.empty());
  }
  if (name == "ReadImage") return mode == "image";
  return true;
}

bool is_tier_model(std::string_view model) {
  return model == "auto" || (model.size() >= 5 && model.substr(0, 5) == "tier:");
}

bool visible_ascii_or_tab(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

}  // namespace

std::uint32_t initial_max_tokens(const AgentRunOptions& options) {
  return options.thinking_budget ? kRaisedMaxTokens : kDefaultMaxTokens;
}

double request_temperature(const AgentRunOptions& options) {
  if (options.temperature) return std::clamp(*options.temperature, 0.0, 1.5);
  return is_code_mode(options.workspace_mode) ? 0.6 : 0.8;
}

std::vector<ToolDefinition> offered_tools(std::vector<ToolDefinition> definitions,
                                          const AgentRunOptions& options,
                                          const std::optional<ToolDefinition>& dispatch_expert) {
  if (!options.tools_enabled) definitions.clear();
  std::erase_if(definitions,
                [&](const ToolDefinition& tool) { return !mode_keeps(tool.name, options); });
  if (dispatch_expert && options.team_mode == "experts" && options.workspace_mode == "code") {
    definitions.push_back(*dispatch_expert);
  }
  return definitions;
}

json::Value to_openai_tools(const std::vector<ToolDefinition>& definitions) {
  json::Value tools = json::Value::array();
  for (const ToolDefinition& tool : definitions) {
    tools.push_back(json::Value{
        {"function",
         {{"description", tool.description}, {"name", tool.name}, {"parameters", tool.parameters}}},
        {"type", "function"}});
  }
  return tools;
}

std::optional<std::string> resolved_tier_model(std::string_view live_model,
                                               std::optional<std::string_view> header) {
  if (!is_tier_model(live_model) || !header) return std::nullopt;
  if (!visible_ascii_or_tab(*header) || *header == live_model) return std::nullopt;
  return std::string(*header);
}

void write_request_dump(const std::filesystem::path& data_dir, std::uint64_t position,
                        std::string_view body) {
  const std::filesystem::path file =
      data_dir / ("req_dump_iter" + std::to_string(position) + ".json");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  file::write_all(fd, body);  // a dump is best effort
  ::close(fd);
}

}  // namespace quenlow::services::agent
