// The MCP page's state and calls: both lists read fresh on every visit, install (one at a time)
// and remove, and the failure of the last of them.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api/commands";
import type { McpMarketEntry, McpServerStatus } from "../../api/contract.gen";
import { errorText } from "../../api/errorText";

export interface McpPageState {
  installedServers: McpServerStatus[];
  marketEntries: McpMarketEntry[];
  installingId: string | null;
  failure: string;
  install: (entry: McpMarketEntry) => Promise<void>;
  remove: (id: string) => Promise<void>;
}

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

export function useMcpPage(): McpPageState {
  const { installedServers, marketEntries, refresh } = useMcpLists();
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [failure, setFailure] = useState("");
  // Set at once, so a second press before the page has re-rendered does nothing either.
  const installing = useRef(false);

  // Runs one change; its failure shows, and both lists are read again either way.
  const change = async (call: () => Promise<unknown>) => {
    setFailure("");
    try {
      await call();
    } catch (error) {
      setFailure(errorText(error));
    }
    await refresh();
  };

  const install = async (entry: McpMarketEntry) => {
    if (installing.current) return;
    installing.current = true;
    setInstallingId(entry.id);
    await change(() => api.mcp.install({ id: entry.id }));
    installing.current = false;
    setInstallingId(null);
  };

  const remove = (id: string) => change(() => api.mcp.disconnectServer({ id }));

  return { installedServers, marketEntries, installingId, failure, install, remove };
}
