/*
 * Adapts the registry of connected MCP servers to the McpTools interface that a run works with.
 * Listing and calling are both passed to the tool bridge, and the outcome of a call becomes a
 * ToolResult, its error flag choosing failure or success. The free call_mcp_tool also accepts a
 * null interface.
 */
#include "services/agent/run/mcp_tools.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "services/mcp/tool_bridge.h"

namespace quenlow::services::agent {
namespace {

tools::ToolResult from_outcome(mcp::McpCallOutcome outcome) {
  if (outcome.is_error) return tools::ToolResult::failure(std::move(outcome.text));
  return tools::ToolResult::success(std::move(outcome.text));
}

class ManagerMcpTools final : public McpTools {
 public:
  explicit ManagerMcpTools(std::shared_ptr<mcp::McpManager> manager)
      : manager_(std::move(manager)) {}

  std::vector<tools::McpToolRef> collect() const override {
    return mcp::collect_mcp_tools(manager_.get());
  }

  // The exchange is bounded by the connection's own time-out.
  tools::ToolResult call(std::string_view name, const json::Value& arguments,
                         const runtime::CancellationToken& /*token*/) const override {
    return from_outcome(mcp::call_mcp_tool(manager_.get(), name, arguments));
  }

 private:
  // Shared, so the manager lives as long as this adapter; it may be null, and the bridge then gets
  // the null pointer.
  std::shared_ptr<mcp::McpManager> manager_;
};

}  // namespace

std::shared_ptr<const McpTools> manager_mcp_tools(std::shared_ptr<mcp::McpManager> manager) {
  return std::make_shared<const ManagerMcpTools>(std::move(manager));
}

tools::ToolResult call_mcp_tool(const McpTools* mcp, std::string_view name,
                                const json::Value& arguments,
                                const runtime::CancellationToken& token) {
  if (mcp) return mcp->call(name, arguments, token);
  // Takes the same path as an adapter built on a null manager, so both answer alike.
  return from_outcome(mcp::call_mcp_tool(nullptr, name, arguments));
}

}  // namespace quenlow::services::agent
