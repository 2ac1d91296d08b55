// The MCP page's pure decisions: a server's status line, the market entry's connected server and
// what its button shows.
import type { McpMarketEntry, McpServerStatus } from "../../api/contract.gen";

export const kInstallNeedsNode = "需要本地 Node.js（npx）环境";

export const connectedLabel = (server: McpServerStatus): string => (server.connected ? "已连接" : "未连接");

export const serverCounts = (server: McpServerStatus): string =>
  `${server.tools_count} 个工具 · ${server.resources_count} 个资源`;

// The tools line of an installed market entry, shown while its server is connected.
export function marketToolsNote(entry: McpMarketEntry, servers: McpServerStatus[]): string | null {
  const server = servers.find((s) => s.id === entry.id);
  if (!entry.installed || !server?.connected) return null;
  return `${server.tools_count ?? 0} 个工具已由 AI 按需调用`;
}

// A market entry's button: remove once installed, else install (a spinner on the one being
// installed; every install button waits while one runs).
export type MarketButton =
  { kind: "remove" } | { kind: "install"; busy: boolean; disabled: boolean; title: string | undefined };

export function marketButton(entry: McpMarketEntry, installingId: string | null): MarketButton {
  if (entry.installed) return { kind: "remove" };
  return {
    kind: "install",
    busy: installingId === entry.id,
    disabled: installingId !== null,
    title: entry.needs_node ? kInstallNeedsNode : undefined,
  };
}
