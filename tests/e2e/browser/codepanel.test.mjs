// The chat page's task panel in code mode, in Chromium against the program and the scripted
// account server: the panel beside a chat whose folder the folder card binds; the file tree
// lists and opens the real folders and files; the command log shows the Bash call of a real
// run; the knowledge tab starts a real generation (the model's cards and wiki scripted) and
// shows its progress, the wiki and the cards that the back end wrote.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  accountRoutes,
  finish,
  inference,
  sse,
  text,
  toolCall,
  toolTurn,
  userTurn,
} from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";

const kTestTimeoutMs = 480_000;

// What the model answers for the project's card batch and for its wiki.
const kCard = {
  slug: "demo-server",
  title: "演示服务",
  module: "server",
  category: "服务",
  summary: "Starts the demo server",
  source: "src/server.js",
  body: "startServer() listens on a port.",
};
const kWiki = "# 项目概览\n\n演示服务由 startServer 启动。";
const completion = (content) => ({
  json: { choices: [{ index: 0, message: { role: "assistant", content } }] },
});

describe("the task panel of the code mode", { timeout: kTestTimeoutMs }, () => {
  // A project folder the folder card binds.
  let project;
  const world = withPage(
    (world) => {
      project = join(world.root, "project");
      mkdirSync(join(project, "src"), { recursive: true });
      mkdirSync(join(project, "docs"));
      writeFileSync(join(project, "README.md"), "# Demo project\n");
      writeFileSync(join(project, "src", "server.js"), "function startServer() {\n  return 8080;\n}\n");
      writeFileSync(join(project, "src", "util.js"), "export const two = 2;\n");
      writeFileSync(join(project, "docs", "guide.md"), "How to run the demo.\n");
      return [
        inference([toolTurn("call_echo")], sse([text("The command ran."), finish()])),
        inference(
          [userTurn("run a command")],
          sse([toolCall("call_echo", "Bash", { command: "echo from-bash" }), finish("tool_calls")]),
        ),
        inference(["function startServer()"], completion(JSON.stringify({ cards: [kCard] }))),
        inference(["Starts the demo server"], completion(kWiki)),
        ...accountRoutes(),
      ];
    },
    {
      viewport: { width: 1440, height: 900 },
      // The stored workspace mode, as the composer's mode menu keeps it, and a recent folder.
      setUp: (world) =>
        world.page.addInitScript((path) => {
          localStorage.setItem("quenlow_workspace_mode", "code");
          localStorage.setItem("quenlow_recent_workspaces", JSON.stringify([path]));
        }, project),
    },
  );

  const panel = () => world.page.locator("[data-component='right-panel']");
  const tab = (name) => panel().getByRole("tab", { name, exact: true });
  const treeRow = (path) => panel().locator(`.q-tp-tree-row[title="${path}"]`);

  test("signed in, a new chat shows the task panel; the folder card binds its folder", async () => {
    await world.signIn();
    await world.page.getByRole("button", { name: "新建任务" }).click();
    await panel().waitFor();
    assert.equal(await world.page.getByRole("complementary", { name: "任务监控" }).count(), 0);
    assert.equal(await tab("概要").getAttribute("aria-selected"), "true");
    await panel().getByText("暂无进展记录。").waitFor();

    await tab("文件").click();
    await panel().getByText("绑定工作区后显示文件。").waitFor();
    await world.page.getByTitle("点击选择工作目录").click();
    await world.page.getByRole("dialog", { name: "工作区" }).getByRole("button", { name: project }).click();
    // The panel follows the card's choice at once.
    await panel().locator(".q-tp-root", { hasText: project }).waitFor();
    assert.equal(await world.invoke("get_setting", { key: "workspace_dir" }), project);
  });

  test("the file tree lists the real folders, opens one and previews a file", async () => {
    await treeRow(join(project, "README.md")).waitFor();
    await panel().getByText("文件 1 / 1").waitFor();
    assert.equal(await treeRow(join(project, "src", "server.js")).count(), 0);
    await treeRow(join(project, "src")).click();
    await treeRow(join(project, "src", "server.js")).click();
    await panel().locator(".q-tp-preview", { hasText: "function startServer()" }).waitFor();
    assert.equal(
      await panel().locator(".q-tp-preview").textContent(),
      readFileSync(join(project, "src", "server.js"), "utf8"),
    );
    assert.equal(
      await panel().locator(".q-tp-toolbar-path").textContent(),
      join(project, "src", "server.js"),
    );

    await panel().getByPlaceholder("搜索名称").fill("util");
    await panel().getByText("文件 0 / 1").waitFor();
    await treeRow(join(project, "src", "util.js")).waitFor();
    assert.equal(await treeRow(join(project, "src", "server.js")).count(), 0);
    assert.equal(await treeRow(join(project, "docs")).count(), 1, "folders stay under a filter");
    await world.page.screenshot({ path: join(kShotDir, "browser-code-panel-files.png") });
    await checkContrast(world.page, "the file tree with a preview");
    await panel().getByTitle("清空搜索").click();
    await treeRow(join(project, "README.md")).waitFor();
  });

  test("the command log shows the Bash call of a real run", async () => {
    await tab("命令").click();
    await panel().getByText("暂无命令记录。").waitFor();
    assert.equal(
      await panel().locator(".q-tp-transcript").textContent(),
      `No command logs yet.\nWorkspace: ${project}`,
    );
    const composer = world.page.getByRole("textbox", { name: "输入消息" });
    await composer.fill("run a command");
    await composer.press("Enter");
    await world.page.getByText("The command ran.").waitFor();
    await world.page.getByRole("button", { name: "发送" }).waitFor();
    // A new agent has no memory to recall (its profile is still the template): the Bash call alone.
    await panel().getByText("1 条命令").waitFor();
    assert.deepEqual(await panel().locator(".q-tp-command").allTextContents(), ["Bash"]);
    const entry = panel().locator(".q-tp-command", { hasText: "Bash" });
    assert.equal(await entry.getAttribute("data-status"), "success");
    assert.match(await panel().locator(".q-tp-transcript").textContent(), /^\$ Bash\nfrom-bash\n/);
    await checkContrast(world.page, "the command log");
  });

  test("the knowledge tab runs a generation and shows the wiki and cards the back end wrote", async () => {
    await panel().getByTitle("知识面板").click();
    assert.equal(await tab("知识").getAttribute("aria-selected"), "true");
    await panel().getByText("最近更新：尚未生成").waitFor();
    await panel().getByRole("button", { name: "生成", exact: true }).click();
    const summary = "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）";
    await panel().getByRole("status").filter({ hasText: summary }).waitFor();
    await panel().getByText("已生成").waitFor();
    assert.equal(await panel().locator(".q-tp-wiki").textContent(), kWiki);
    assert.equal(readFileSync(join(project, ".quenlow", "knowledge", "WIKI.md"), "utf8"), kWiki);
    assert.ok(existsSync(join(project, ".quenlow", "knowledge", "cards", "demo-server.md")));
    assert.equal(await panel().getByRole("button", { name: "生成", exact: true }).isEnabled(), true);
    await world.page.screenshot({ path: join(kShotDir, "browser-code-panel-knowledge.png") });
    await checkContrast(world.page, "the knowledge tab");

    await tab("知识卡片").click();
    const card = panel().locator(".q-tp-card");
    await card.getByText("演示服务").waitFor();
    assert.match(await card.textContent(), /server · 服务/);
    assert.match(await card.textContent(), /Starts the demo server/);
    await checkContrast(world.page, "the knowledge cards");
  });

  test("after a reload the panel reads the stored folder, calls and knowledge again", async () => {
    await world.page.reload();
    await world.page.locator(".q-message-user").filter({ hasText: "run a command" }).waitFor();
    // The tab state lives as long as the page: the new page starts on 概要 without closable tabs.
    assert.equal(await tab("概要").getAttribute("aria-selected"), "true");
    assert.equal(await tab("知识").count(), 0);
    await tab("命令").click();
    await panel().getByText("1 条命令").waitFor();
    assert.match(await panel().locator(".q-tp-transcript").textContent(), /^\$ Bash\nfrom-bash\n/);
    await tab("文件").click();
    await panel().locator(".q-tp-root", { hasText: project }).waitFor();
    await panel().getByTitle("知识面板").click();
    await panel().getByText("已生成").waitFor();
    assert.equal(await panel().locator(".q-tp-wiki").textContent(), kWiki);
    assert.equal(await panel().getByRole("status").count(), 0);
  });

  test("the panel's layout holds from 900×600 to 2560×1440 on every tab", async () => {
    await panel().getByTitle("局域网协作").click();
    const tabs = { summary: "概要", terminal: "命令", files: "文件", knowledge: "知识", lan: "局域网" };
    for (const [key, name] of Object.entries(tabs)) {
      await tab(name).click();
      await checkContrast(world.page, `the task panel's ${name} tab`);
      for (const [width, height] of [
        [900, 600],
        [2560, 1440],
      ]) {
        const shot = join(kShotDir, `browser-code-panel-${key}-${width}x${height}.png`);
        assert.deepEqual(await checkLayout(world.page, width, height, shot), [], `${name} at ${width}×${height}`);
      }
    }
    await world.page.setViewportSize({ width: 1440, height: 900 });
  });
});
