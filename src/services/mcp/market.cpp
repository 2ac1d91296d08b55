/*
 * Serves a fixed table of installable servers, both as a listing and as ready configs. The row id
 * ties everything together: it selects the row to install, becomes the id of the config, and is
 * matched against saved servers to mark a row as installed. Rows live in static storage, so the
 * span and row pointers handed out stay valid while the program runs; configs and entries are
 * built as separate copies.
 */
#include "services/mcp/market.h"

#include <fmt/format.h>

#include <set>
#include <string>

#include "services/mcp/mcp_error.h"

namespace quenlow::services::mcp {
namespace {

// Pinned: an unpinned `npx -y` runs whatever the registry serves that day.
constexpr std::string_view kContext7Args[] = {"-y", "@upstash/context7-mcp@1.0.33"};
constexpr std::string_view kMemoryArgs[] = {"-y", "@modelcontextprotocol/server-memory@2026.1.26"};
constexpr std::string_view kThinkingArgs[] = {
    "-y", "@modelcontextprotocol/server-sequential-thinking@2025.12.18"};
constexpr std::string_view kFilesystemArgs[] = {
    "-y", "@modelcontextprotocol/server-filesystem@2026.1.14"};
constexpr std::string_view kPuppeteerArgs[] = {"-y",
                                               "@modelcontextprotocol/server-puppeteer@2025.5.12"};

// Shared by the table row and the special case in market_server_config, so the two cannot drift
// apart.
constexpr std::string_view kFilesystemId = "mcp-filesystem";

constexpr McpMarketRow kMarket[] = {
    {"context7", "Context7 实时文档",
     "查询各编程框架/库的最新官方文档与 API 用法，让 AI 写代码不再用过时 API。免费无需配置", "npx",
     kContext7Args},
    {"mcp-memory", "知识图谱记忆",
     "跨对话持久化记忆：实体、关系与观察值存入本地知识图谱，适合长期项目积累背景知识", "npx",
     kMemoryArgs},
    {"sequential-thinking", "顺序深度思考",
     "分步推理与思路回溯，复杂问题拆解、验证、修订的多轮思维链增强", "npx", kThinkingArgs},
    {kFilesystemId, "文件系统访问",
     "读写、搜索、移动用户数据目录下的文件（与内置文件工具互补的 MCP 标准实现）", "npx",
     kFilesystemArgs},
    {"puppeteer", "Puppeteer 浏览器自动化",
     "驱动无头浏览器：打开页面、点击、填表、截图、导出 PDF。首次安装会下载浏览器内核，耗时较长",
     "npx", kPuppeteerArgs},
};

std::vector<std::string> texts(std::span<const std::string_view> views) {
  return {views.begin(), views.end()};
}

}  // namespace

std::span<const McpMarketRow> mcp_market() {
  return kMarket;
}

// Ids are compared exactly, including case; an unknown one gives null.
const McpMarketRow* find_market_row(std::string_view id) {
  for (const McpMarketRow& row : kMarket) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

records::McpServerConfig market_server_config(std::string_view id,
                                              const std::filesystem::path& data_dir) {
  const McpMarketRow* row = find_market_row(id);
  if (!row) throw McpError(fmt::format("市场里不存在该服务: {}", id));
  records::McpServerConfig config;
  config.id = std::string(row->id);
  config.name = std::string(row->name);
  config.command = std::string(row->command);
  config.args = texts(row->args);
  // This server takes the folder it may work in as its last argument, so its list becomes "-y",
  // the package, then the data folder. An empty path falls back to ".", the directory the server
  // is started in.
  if (row->id == kFilesystemId) config.args.push_back(data_dir.empty() ? "." : data_dir.string());
  config.enabled = true;
  return config;
}

std::vector<records::McpMarketEntry> market_entries(
    const std::vector<records::McpServerConfig>& saved) {
  // The transparent comparator allows looking up a row's id without building a std::string for it.
  std::set<std::string, std::less<>> installed;
  // Only the id counts: a saved server with a market id marks that row as installed even if its
  // command or arguments differ or it is disabled.
  for (const auto& server : saved) installed.insert(server.id);
  std::vector<records::McpMarketEntry> entries;
  for (const McpMarketRow& row : kMarket) {
    // Arguments are listed as the table has them, so the filesystem row shows no data folder here.
    entries.push_back({std::string(row.id), std::string(row.name), std::string(row.description),
                       std::string(row.command), texts(row.args), row.command == "npx",
                       installed.contains(row.id)});
  }
  return entries;
}

}  // namespace quenlow::services::mcp
