// The MCP page's two lists: the installed servers with their status, and the market's entries
// with install or remove.
import type { McpMarketEntry } from "../../api/contract.gen";
import { SpinnerIcon, PlugIcon } from "../../controls/icons";
import { connectedLabel, marketButton, marketToolsNote, serverCounts } from "./mcpRules";
import type { McpPageState } from "./useMcpPage";
import { Badge } from "../../controls/Badge";

export function InstalledServers({ page }: { page: McpPageState }) {
  return (
    <section className="q-mcp-section" aria-label="已安装">
      <h2>已安装</h2>
      {page.installedServers.length === 0 ? (
        <div className="q-empty-state">还没有安装任何 MCP 服务，从下方市场挑选</div>
      ) : (
        <ul className="q-plain-list">
          {page.installedServers.map((server) => (
            <li key={server.id} className="q-card q-mcp-card" aria-label={server.name}>
              <div className="q-mcp-card-main">
                <span className="q-mcp-card-name">{server.name}</span>
                <span className="q-mcp-card-note">{serverCounts(server)}</span>
              </div>
              <span className="q-mcp-status">
                <span className={server.connected ? "q-mcp-dot is-on" : "q-mcp-dot"} />
                {connectedLabel(server)}
              </span>
              <button type="button" className="q-mcp-text-danger" onClick={() => void page.remove(server.id)}>
                卸载
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function MarketButton({ page, entry }: { page: McpPageState; entry: McpMarketEntry }) {
  const button = marketButton(entry, page.installingId);
  if (button.kind === "remove") {
    return (
      <button type="button" className="q-mcp-outline-danger" onClick={() => void page.remove(entry.id)}>
        卸载
      </button>
    );
  }
  return (
    <button
      type="button"
      className="q-mcp-install"
      disabled={button.disabled}
      title={button.title}
      onClick={() => void page.install(entry)}
    >
      {button.busy ? (
        <>
          <SpinnerIcon size={13} />
          安装中
        </>
      ) : (
        "安装"
      )}
    </button>
  );
}

export function MarketEntries({ page }: { page: McpPageState }) {
  return (
    <section className="q-mcp-section" aria-label="精选服务">
      <h2>精选服务</h2>
      <ul className="q-plain-list">
        {page.marketEntries.map((entry) => {
          const note = marketToolsNote(entry, page.installedServers);
          return (
            <li key={entry.id} className="q-card q-mcp-card" aria-label={entry.name}>
              <span className="q-icon-tile q-mcp-icon">
                <PlugIcon size={18} />
              </span>
              <div className="q-mcp-card-main">
                <div className="q-mcp-card-head">
                  <span className="q-mcp-card-name">{entry.name}</span>
                  {entry.installed && <Badge tone="success">已安装</Badge>}
                </div>
                <p className="q-mcp-card-desc">{entry.description}</p>
                {note !== null && <span className="q-mcp-card-note">{note}</span>}
              </div>
              <MarketButton page={page} entry={entry} />
            </li>
          );
        })}
      </ul>
    </section>
  );
}
