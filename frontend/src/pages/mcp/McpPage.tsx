// The MCP page: the servers the back end holds and the fixed catalogue of servers that install
// with one click; installing starts, connects and saves a server, removing disconnects and drops
// it. Every visit starts with a fresh read of both lists (`useMcpPage`).
import { InstalledServers, MarketEntries } from "./McpLists";
import { useMcpPage } from "./useMcpPage";
import { SubpageHead } from "../SubpageHead";
import "./mcp.css";

const kLead =
  "从精选目录一键安装 Model Context Protocol 服务。只有安装了的服务其工具才会提供给智能体，由 AI 自主决策调用，未安装不占用任何上下文";
const kFootNote =
  "精选服务均免费、无需 API key，通过 npx 启动（需本地已安装 Node.js）。安装即连接并持久化，之后每次启动自动重连；卸载后工具立即从智能体移除。";

export function McpPage() {
  const page = useMcpPage();
  return (
    <div className="q-page q-subpage" data-page="mcp">
      <div className="q-mcp-column">
        <SubpageHead title="MCP 市场" lead={kLead} className="q-mcp-head" />
        {page.failure && (
          <div className="q-mcp-error" role="alert">
            {page.failure}
          </div>
        )}
        <InstalledServers page={page} />
        <MarketEntries page={page} />
        <p className="q-mcp-foot">{kFootNote}</p>
      </div>
    </div>
  );
}
