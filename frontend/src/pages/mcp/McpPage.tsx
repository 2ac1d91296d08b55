// The MCP page: the servers the back end holds and the fixed catalogue of servers that install
// with one click; installing starts, connects and saves a server, removing disconnects and drops
// it. Every visit starts with a fresh read of both lists.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { api } from "../../api/commands";
import type { McpMarketEntry, McpServerStatus } from "../../api/contract.gen";
import { errorText } from "../../api/errorText";
import { SpinnerIcon } from "../../controls/icons";
import { PlugIcon } from "../../controls/workbenchIcons";
import { ArrowLeftIcon } from "../settings/settingsIcons";
import "../subpage.css";
import "./mcp.css";

const kLead =
  "从精选目录一键安装 Model Context Protocol 服务。只有安装了的服务其工具才会提供给智能体，由 AI 自主决策调用，未安装不占用任何上下文";
const kFootNote =
  "精选服务均免费、无需 API key，通过 npx 启动（需本地已安装 Node.js）。安装即连接并持久化，之后每次启动自动重连；卸载后工具立即从智能体移除。";

function useMcpLists() {
  const [installedServers, setInstalledServers] = useState<McpServerStatus[]>([]);
  const [marketEntries, setMarketEntries] = useState<McpMarketEntry[]>([]);
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    try {
      const [servers, market] = await Promise.all([api.mcp.listServers(), api.mcp.marketList()]);
      if (!mounted.current) return;
      setInstalledServers(servers);
      setMarketEntries(market);
    } catch (error) {
      console.error("Failed to load MCP servers:", error);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    return () => {
      mounted.current = false;
    };
  }, [refresh]);

  return { installedServers, marketEntries, refresh };
}

export function McpPage() {
  const navigate = useNavigate();
  const { installedServers, marketEntries, refresh } = useMcpLists();
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [failure, setFailure] = useState("");
  // Set at once, so a second press before the page has re-rendered does nothing either.
  const installing = useRef(false);

  const install = async (entry: McpMarketEntry) => {
    if (installing.current) return;
    installing.current = true;
    setInstallingId(entry.id);
    setFailure("");
    try {
      await api.mcp.install({ id: entry.id });
    } catch (error) {
      setFailure(errorText(error));
    }
    await refresh();
    installing.current = false;
    setInstallingId(null);
  };

  const remove = async (id: string) => {
    setFailure("");
    try {
      await api.mcp.disconnectServer({ id });
    } catch (error) {
      setFailure(errorText(error));
    }
    await refresh();
  };

  const connectedServer = (id: string) => installedServers.find((server) => server.id === id);

  return (
    <div className="q-page q-subpage" data-page="mcp">
      <div className="q-mcp-column">
        <button type="button" className="q-subpage-back" title="返回对话" onClick={() => navigate("/app")}>
          <ArrowLeftIcon size={14} />
          返回
        </button>
        <h1 className="q-mcp-title">MCP 市场</h1>
        <p className="q-mcp-lead">{kLead}</p>

        {failure && (
          <div className="q-mcp-error" role="alert">
            {failure}
          </div>
        )}

        <section className="q-mcp-section" aria-label="已安装">
          <h2>已安装</h2>
          {installedServers.length === 0 ? (
            <div className="q-mcp-empty">还没有安装任何 MCP 服务，从下方市场挑选</div>
          ) : (
            <ul className="q-mcp-list">
              {installedServers.map((server) => (
                <li key={server.id} className="q-mcp-card" aria-label={server.name}>
                  <div className="q-mcp-card-main">
                    <span className="q-mcp-card-name">{server.name}</span>
                    <span className="q-mcp-card-note">
                      {server.tools_count} 个工具 · {server.resources_count} 个资源
                    </span>
                  </div>
                  <span className="q-mcp-status">
                    <span className={server.connected ? "q-mcp-dot is-on" : "q-mcp-dot"} />
                    {server.connected ? "已连接" : "未连接"}
                  </span>
                  <button type="button" className="q-mcp-text-danger" onClick={() => void remove(server.id)}>
                    卸载
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>

        <section className="q-mcp-section" aria-label="精选服务">
          <h2>精选服务</h2>
          <ul className="q-mcp-list">
            {marketEntries.map((entry) => {
              const server = connectedServer(entry.id);
              return (
                <li key={entry.id} className="q-mcp-card" aria-label={entry.name}>
                  <span className="q-mcp-icon">
                    <PlugIcon size={18} />
                  </span>
                  <div className="q-mcp-card-main">
                    <div className="q-mcp-card-head">
                      <span className="q-mcp-card-name">{entry.name}</span>
                      {entry.installed && <span className="q-mcp-badge">已安装</span>}
                    </div>
                    <p className="q-mcp-card-desc">{entry.description}</p>
                    {entry.installed && server?.connected && (
                      <span className="q-mcp-card-note">
                        {server.tools_count ?? 0} 个工具已由 AI 按需调用
                      </span>
                    )}
                  </div>
                  {entry.installed ? (
                    <button
                      type="button"
                      className="q-mcp-outline-danger"
                      onClick={() => void remove(entry.id)}
                    >
                      卸载
                    </button>
                  ) : (
                    <button
                      type="button"
                      className="q-mcp-install"
                      disabled={installingId !== null}
                      title={entry.needs_node ? "需要本地 Node.js（npx）环境" : undefined}
                      onClick={() => void install(entry)}
                    >
                      {installingId === entry.id ? (
                        <>
                          <SpinnerIcon size={13} />
                          安装中
                        </>
                      ) : (
                        "安装"
                      )}
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        </section>

        <p className="q-mcp-foot">{kFootNote}</p>
      </div>
    </div>
  );
}
