// The MCP page's pure rules: the status and counts of a server, the tools line of a market entry
// and what its button shows.
import { describe, expect, it } from "vitest";
import type { McpMarketEntry, McpServerStatus } from "../../../src/api/contract.gen";
import {
  connectedLabel,
  kInstallNeedsNode,
  marketButton,
  marketToolsNote,
  serverCounts,
  type MarketButton,
} from "../../../src/pages/mcp/mcpRules";

const server = (fields: Partial<McpServerStatus> = {}): McpServerStatus => ({
  id: "memory",
  name: "Memory",
  tools_count: 9,
  resources_count: 0,
  connected: true,
  ...fields,
});
const entry = (fields: Partial<McpMarketEntry> = {}): McpMarketEntry => ({
  id: "memory",
  name: "Memory",
  description: "",
  command: "npx",
  args: [],
  needs_node: false,
  installed: false,
  ...fields,
});

describe("a server's line", () => {
  it.each<[boolean, string]>([
    [true, "已连接"],
    [false, "未连接"],
  ])("connected %s reads %s", (connected, label) => {
    expect(connectedLabel(server({ connected }))).toBe(label);
  });

  it("counts tools and resources", () => {
    expect(serverCounts(server({ tools_count: 3, resources_count: 2 }))).toBe("3 个工具 · 2 个资源");
  });
});

describe("marketToolsNote", () => {
  it.each<[string, Partial<McpMarketEntry>, McpServerStatus[], string | null]>([
    ["installed and connected", { installed: true }, [server()], "9 个工具已由 AI 按需调用"],
    ["installed, not connected", { installed: true }, [server({ connected: false })], null],
    ["installed, not listed", { installed: true }, [server({ id: "other" })], null],
    ["not installed", {}, [server()], null],
  ])("%s", (_, fields, servers, expected) => {
    expect(marketToolsNote(entry(fields), servers)).toBe(expected);
  });
});

describe("marketButton", () => {
  it.each<[string, Partial<McpMarketEntry>, string | null, MarketButton]>([
    ["installed", { installed: true }, null, { kind: "remove" }],
    ["installed while another installs", { installed: true }, "x", { kind: "remove" }],
    ["idle", {}, null, { kind: "install", busy: false, disabled: false, title: undefined }],
    ["this one installing", {}, "memory", { kind: "install", busy: true, disabled: true, title: undefined }],
    ["another installing", {}, "x", { kind: "install", busy: false, disabled: true, title: undefined }],
    [
      "needs Node.js",
      { needs_node: true },
      null,
      { kind: "install", busy: false, disabled: false, title: kInstallNeedsNode },
    ],
  ])("%s", (_, fields, installing, expected) => {
    expect(marketButton(entry(fields), installing)).toStrictEqual(expected);
  });
});
