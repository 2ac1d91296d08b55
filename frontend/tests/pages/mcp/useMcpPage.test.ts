// The MCP page's hook over a fake command client: what each change calls and in which order,
// what it shows when it fails, and one install at a time.
import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/api/commands";
import type { McpMarketEntry, McpServerStatus } from "../../../src/api/contract.gen";
import { useMcpPage } from "../../../src/pages/mcp/useMcpPage";
import { fakeClient, type Call, type FakeClient } from "../../fakes/fakeClient";

const entry = (id: string, installed = false): McpMarketEntry => ({
  id,
  name: id,
  description: "",
  command: "npx",
  args: [],
  needs_node: true,
  installed,
});
const server = (id: string): McpServerStatus => ({
  id,
  name: id,
  tools_count: 3,
  resources_count: 0,
  connected: true,
});

let fake: FakeClient<typeof api>;

beforeEach(() => {
  fake = fakeClient(api);
  fake.client.mcp.listServers.mockResolvedValue([]);
  fake.client.mcp.marketList.mockResolvedValue([entry("memory"), entry("context7")]);
});

async function mounted() {
  const hook = renderHook(() => useMcpPage());
  await waitFor(() => expect(hook.result.current.marketEntries).toHaveLength(2));
  return hook;
}

const kLists: Call[] = [["mcp.listServers"], ["mcp.marketList"]];

describe("useMcpPage", () => {
  it("reads both lists on mount", async () => {
    const hook = await mounted();
    expect(fake.calls()).toEqual(kLists);
    expect(hook.result.current.failure).toBe("");
  });

  it("keeps the lists empty and shows no failure when they cannot be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.client.mcp.marketList.mockRejectedValue("market unreachable");
    const hook = renderHook(() => useMcpPage());
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(hook.result.current.installedServers).toEqual([]);
    expect(hook.result.current.marketEntries).toEqual([]);
    expect(hook.result.current.failure).toBe("");
  });

  it.each<
    [string, (page: ReturnType<typeof useMcpPage>) => Promise<void>, Call, "install" | "disconnectServer"]
  >([
    ["install", (page) => page.install(entry("memory")), ["mcp.install", { id: "memory" }], "install"],
    [
      "remove",
      (page) => page.remove("memory"),
      ["mcp.disconnectServer", { id: "memory" }],
      "disconnectServer",
    ],
  ])("%s calls its command, then reads both lists again", async (_, change, call, method) => {
    const hook = await mounted();
    fake.client.mcp[method].mockResolvedValue(null);
    fake.client.mcp.listServers.mockResolvedValue([server("memory")]);
    await act(() => change(hook.result.current));
    expect(fake.calls()).toEqual([...kLists, call, ...kLists]);
    expect(hook.result.current.installedServers).toEqual([server("memory")]);
    expect(hook.result.current.failure).toBe("");
    expect(hook.result.current.installingId).toBeNull();
  });

  it.each<[string, "install" | "disconnectServer", unknown, string]>([
    ["install", "install", "启动 MCP 服务器失败: npx not found", "启动 MCP 服务器失败: npx not found"],
    ["remove", "disconnectServer", new Error("no such server"), "no such server"],
    ["install", "install", "Permission denied (os error 13)", "没有权限"],
  ])("a failed %s shows its error text and reads both lists again", async (action, method, error, shown) => {
    const hook = await mounted();
    fake.client.mcp[method].mockRejectedValue(error);
    const page = hook.result.current;
    await act(() => (action === "install" ? page.install(entry("memory")) : page.remove("memory")));
    expect(fake.calls().slice(-2)).toEqual(kLists);
    expect(hook.result.current.failure).toBe(shown);
    expect(hook.result.current.installingId).toBeNull();
  });

  it("clears the last failure when the next change starts", async () => {
    const hook = await mounted();
    fake.client.mcp.install.mockRejectedValueOnce("first failed").mockResolvedValueOnce(null);
    await act(() => hook.result.current.install(entry("memory")));
    expect(hook.result.current.failure).toBe("first failed");
    await act(() => hook.result.current.install(entry("memory")));
    expect(hook.result.current.failure).toBe("");
  });

  it("runs one install at a time: a second press while one runs calls nothing", async () => {
    const hook = await mounted();
    let finish: () => void = () => {};
    fake.client.mcp.install.mockReturnValue(new Promise<null>((resolve) => (finish = () => resolve(null))));
    let first: Promise<void> = Promise.resolve();
    act(() => {
      first = hook.result.current.install(entry("memory"));
    });
    expect(hook.result.current.installingId).toBe("memory");
    await act(() => hook.result.current.install(entry("context7")));
    expect(fake.calls()).toEqual([...kLists, ["mcp.install", { id: "memory" }]]);
    await act(async () => {
      finish();
      await first;
    });
    expect(hook.result.current.installingId).toBeNull();
    expect(fake.calls()).toEqual([...kLists, ["mcp.install", { id: "memory" }], ...kLists]);
  });
});
