// The MCP page in Chromium against the program, with the market's real memory server from npm
// (started by `npx -y` offline from the npm cache the MCP tests' set-up fills): the market lists
// its entries; installing the memory server shows it connected with its tools, and a chat turn
// calls one of them; a server that cannot start shows the start failure with npm's own message; removing the
// server empties the installed list; the page passes the layout check at 900×600 and 2560×1440.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { before, describe, test } from "node:test";
import { accountRoutes, finish, inference, sse, text, toolCall, toolTurn, userTurn } from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";
import { kWaitMs, until } from "./until.mjs";

const kTestTimeoutMs = 400_000;
// Starting a server through npx on a busy machine can take a while.
const kServerStart = { timeout: 2 * kWaitMs };
const npmCache = process.env.QUENLOW_MCP_NPM_CACHE ?? resolve("../../../build/tests/commands/npm-cache");
const kMarketNames = [
  "Context7 实时文档",
  "知识图谱记忆",
  "顺序深度思考",
  "文件系统访问",
  "Puppeteer 浏览器自动化",
];
const kEntity = { name: "Ada", entityType: "person", observations: ["数学家"] };

describe("the MCP page in the browser", { timeout: kTestTimeoutMs }, () => {
  before(() => assert.ok(existsSync(npmCache), `the npm cache of the MCP tests at ${npmCache}`));
  const world = withPage(
    [
      // The turn after the tool's result comes first: its request holds the earlier turn too.
      inference([toolTurn("mem-1")], sse([text("记好了。"), finish()])),
      inference(
        [userTurn("记住 Ada 是数学家")],
        sse([toolCall("mem-1", "mcp__mcp-memory__create_entities", { entities: [kEntity] }), finish("tool_calls")]),
      ),
      ...accountRoutes(),
    ],
    {
      // npx starts the market's servers from the MCP tests' cache, offline.
      env: (world) => ({
        npm_config_cache: npmCache,
        npm_config_offline: "true",
        npm_config_update_notifier: "false",
        MEMORY_FILE_PATH: join(world.root, "memory.jsonl"),
      }),
      signIn: true,
    },
  );
  const market = () => world.page.getByRole("region", { name: "精选服务" });
  const installed = () => world.page.getByRole("region", { name: "已安装" });
  const entry = (name) => market().getByRole("listitem", { name, exact: true });
  const kEmpty = "还没有安装任何 MCP 服务，从下方市场挑选";

  async function openMcpPage() {
    const link = world.page.locator(".q-sidebar-link", { hasText: "MCP 市场" });
    if ((await link.count()) === 0) await world.page.getByRole("button", { name: "更多", exact: true }).click();
    await link.click();
    await world.page.waitForURL(`${world.base}/mcp`);
  }

  async function checkBothSizes(name) {
    await checkContrast(world.page, `the MCP page's ${name}`);
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const file = join(kShotDir, `browser-mcp-${name}-${width}x${height}.png`);
      assert.deepEqual(await checkLayout(world.page, width, height, file), [], `${name} at ${width}×${height}`);
    }
    await world.page.setViewportSize(kViewport);
  }

  test("the market lists its entries and nothing is installed", async () => {
    await openMcpPage();
    await installed().getByText(kEmpty).waitFor();
    await entry("知识图谱记忆").waitFor();
    const names = await market().locator(".q-mcp-card-name").allTextContents();
    assert.deepEqual(names, kMarketNames);
    await checkBothSizes("market");
  });

  test("installing the memory server connects it and a chat turn uses its tool", async () => {
    await entry("知识图谱记忆").getByRole("button", { name: "安装" }).click();
    const card = installed().getByRole("listitem", { name: "知识图谱记忆" });
    await card.getByText("已连接").waitFor(kServerStart);
    const [held] = await world.invoke("mcp_list_servers");
    assert.equal(held.id, "mcp-memory");
    assert.ok(held.tools_count > 3, `the memory server's tools: ${held.tools_count}`);
    await card.getByText(`${held.tools_count} 个工具 · ${held.resources_count} 个资源`).waitFor();
    await entry("知识图谱记忆").getByText("已安装", { exact: true }).waitFor();
    await entry("知识图谱记忆").getByText(`${held.tools_count} 个工具已由 AI 按需调用`).waitFor();
    await checkBothSizes("installed");

    await world.page.getByRole("button", { name: "新建任务" }).first().click();
    await world.page.waitForURL(`${world.base}/app`);
    const composer = world.page.getByRole("textbox", { name: "输入消息" });
    await composer.fill("记住 Ada 是数学家");
    await composer.press("Enter");
    await world.page.locator(".q-message-assistant").filter({ hasText: "记好了。" }).waitFor();
    await checkContrast(world.page, "a reply with an MCP tool's step");
    // Its raw tool name is cut in a narrow row, whole in its title, and the list never scrolls
    // sideways.
    const name = "mcp__mcp-memory__create_entities";
    const step = world.page.locator(".q-message-assistant .q-step").filter({ hasText: "已执行 mcp-memory: create_entities" });
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      await world.page.setViewportSize({ width, height });
      const row = await step.locator(".q-step-row").evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
      assert.ok(row.scroll <= row.client, `at ${width}×${height} the step's row overflows: ${JSON.stringify(row)}`);
      const list = await world.page
        .locator(".q-message-list")
        .evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
      assert.ok(list.scroll <= list.client, `at ${width}×${height} the messages scroll sideways: ${JSON.stringify(list)}`);
      assert.equal(await step.locator(".q-step-name").getAttribute("title"), name);
      await world.page.screenshot({ path: join(kShotDir, `browser-mcp-step-${width}x${height}.png`) });
    }
    await world.page.setViewportSize(kViewport);
    const memory = join(world.root, "memory.jsonl");
    await until(() => existsSync(memory) && readFileSync(memory, "utf8").includes("数学家"), "the memory file");
  });

  test("a server that cannot start shows the start failure with the server's own message", async () => {
    await openMcpPage();
    // Context7 is not in the offline npm cache, so npx cannot start it.
    await entry("Context7 实时文档").getByRole("button", { name: "安装" }).click();
    const failure = world.page.getByRole("alert");
    await failure.waitFor(kServerStart);
    // npx leaves at once with npm's own complaint on its stderr: that is the reason shown.
    const shown = (await failure.textContent()) ?? "";
    assert.ok(shown.startsWith("启动 MCP 服务器失败: npm "), shown);
    assert.match(shown, /ENOTCACHED/);
    assert.ok(!shown.includes("解析响应失败"), shown);
    await entry("Context7 实时文档").getByRole("button", { name: "安装" }).waitFor();
    const ids = (await world.invoke("mcp_list_servers")).map((s) => s.id);
    assert.deepEqual(ids, ["mcp-memory"]);
    await checkBothSizes("failure");
  });

  test("removing the server calls mcp_disconnect_server and the list empties", async () => {
    await installed().getByRole("button", { name: "卸载" }).click();
    await installed().getByText(kEmpty).waitFor();
    await world.page.getByRole("alert").waitFor({ state: "detached" });
    await entry("知识图谱记忆").getByRole("button", { name: "安装" }).waitFor();
    assert.deepEqual(await world.invoke("mcp_list_servers"), []);
    const saved = await world.invoke("mcp_market_list");
    assert.equal(saved.find((e) => e.id === "mcp-memory").installed, false);
  });
});
