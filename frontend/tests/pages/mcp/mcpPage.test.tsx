// The MCP page over the fake bridge: both lists, one installation at a time, an entry saved as
// installed whose server is not connected, failures in the red box, and removal.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it } from "vitest";
import type { McpMarketEntry, McpServerStatus } from "../../../src/api/contract.gen";
import { McpPage } from "../../../src/pages/mcp/McpPage";
import { installBridge, type FakeBridge } from "../../fakes/fakeBridge";

const entry = (id: string, name: string, installed = false): McpMarketEntry => ({
  id,
  name,
  description: `${name} 的说明`,
  command: "npx",
  args: [],
  needs_node: true,
  installed,
});
const server = (id: string, name: string, tools_count = 9): McpServerStatus => ({
  id,
  name,
  tools_count,
  resources_count: 0,
  connected: true,
});

let bridge: FakeBridge;
let servers: McpServerStatus[];
let market: McpMarketEntry[];

beforeEach(() => {
  servers = [];
  market = [entry("mcp-memory", "知识图谱记忆"), entry("context7", "Context7 实时文档")];
  bridge = installBridge()
    .answer("mcp_list_servers", () => servers)
    .answer("mcp_market_list", () => market);
});

const renderPage = () =>
  render(
    <MemoryRouter>
      <McpPage />
    </MemoryRouter>,
  );
const card = (name: string) => screen.getByRole("listitem", { name });

describe("the MCP page", () => {
  it("lists the catalogue and the empty installed section", async () => {
    renderPage();
    await screen.findByText("知识图谱记忆");
    expect(screen.getByText("还没有安装任何 MCP 服务，从下方市场挑选")).toBeTruthy();
    const install = within(card("知识图谱记忆")).getByRole("button", { name: "安装" });
    expect(install.getAttribute("title")).toBe("需要本地 Node.js（npx）环境");
  });

  it("runs one installation at a time and shows the installed server after it", async () => {
    let finish: () => void = () => {};
    bridge.answer("mcp_install", () => new Promise<null>((resolve) => (finish = () => resolve(null))));
    renderPage();
    fireEvent.click(
      await within(await screen.findByRole("listitem", { name: "知识图谱记忆" })).findByText("安装"),
    );
    await within(card("知识图谱记忆")).findByText("安装中");
    const other = within(card("Context7 实时文档")).getByRole("button", { name: "安装" });
    expect((other as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(other);
    expect(bridge.callsOf("mcp_install")).toEqual([{ id: "mcp-memory" }]);

    servers = [server("mcp-memory", "知识图谱记忆")];
    market = [entry("mcp-memory", "知识图谱记忆", true), entry("context7", "Context7 实时文档")];
    finish();
    await screen.findByText("9 个工具已由 AI 按需调用");
    expect(screen.getByText("9 个工具 · 0 个资源")).toBeTruthy();
    expect(screen.getByText("已连接")).toBeTruthy();
    expect(within(card("Context7 实时文档")).getByRole("button", { name: "安装" })).toHaveProperty(
      "disabled",
      false,
    );
  });

  it("an entry saved as installed without a connected server offers only 卸载", async () => {
    market = [entry("mcp-memory", "知识图谱记忆", true)];
    renderPage();
    const item = await screen.findByRole("listitem", { name: "知识图谱记忆" });
    expect(within(item).getByText("已安装")).toBeTruthy();
    expect(within(item).getByRole("button", { name: "卸载" })).toBeTruthy();
    expect(screen.queryByText(/个工具已由 AI 按需调用/)).toBeNull();
    expect(screen.getByText("还没有安装任何 MCP 服务，从下方市场挑选")).toBeTruthy();
  });

  it("a failed install shows the back end's text and still refreshes", async () => {
    bridge.answer("mcp_install", () => {
      throw "启动 MCP 服务器失败: npx.cmd: not found";
    });
    renderPage();
    fireEvent.click(within(await screen.findByRole("listitem", { name: "知识图谱记忆" })).getByText("安装"));
    expect((await screen.findByRole("alert")).textContent).toBe("启动 MCP 服务器失败: npx.cmd: not found");
    await waitFor(() => expect(bridge.callsOf("mcp_market_list")).toHaveLength(2));
  });

  it("removing the last server calls mcp_disconnect_server and shows the empty box", async () => {
    servers = [server("mcp-memory", "知识图谱记忆")];
    market = [entry("mcp-memory", "知识图谱记忆", true)];
    bridge.answer("mcp_disconnect_server", () => {
      servers = [];
      market = [entry("mcp-memory", "知识图谱记忆")];
      return null;
    });
    renderPage();
    const installed = await screen.findByRole("region", { name: "已安装" });
    fireEvent.click(await within(installed).findByRole("button", { name: "卸载" }));
    await screen.findByText("还没有安装任何 MCP 服务，从下方市场挑选");
    expect(bridge.callsOf("mcp_disconnect_server")).toEqual([{ id: "mcp-memory" }]);
    expect(within(card("知识图谱记忆")).getByRole("button", { name: "安装" })).toBeTruthy();
  });

  it("a failed removal shows the error and refreshes both lists", async () => {
    servers = [server("mcp-memory", "知识图谱记忆")];
    bridge.answer("mcp_disconnect_server", () => {
      throw "断开失败";
    });
    renderPage();
    fireEvent.click(await within(await screen.findByRole("region", { name: "已安装" })).findByText("卸载"));
    expect((await screen.findByRole("alert")).textContent).toBe("断开失败");
    await waitFor(() => expect(bridge.callsOf("mcp_list_servers")).toHaveLength(2));
  });
});
