// The workbench's pages without a conversation, in Chromium against the program's browser bridge
// with the scripted fake as the account server: a chat chosen in the sidebar from the company,
// workflow, canvas and writing pages opens the chat page with that chat; the writing page's
// "导出 HTML" asks where to save through the program's save dialog (answered by its dialog
// script), says where the file went, and writes a document that stands alone (no custom property
// of the page left in it); the archived tab of the settings page, open in one tab, follows an
// archive made in another tab and a restore made outside it.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { accountRoutes, finish, inference, sse, text, userTurn } from "./account_script.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { until } from "./until.mjs";

const kTestTimeoutMs = 240_000;
const kSizes = [
  [900, 600],
  [2560, 1440],
];

describe("the workbench's other pages in the browser", { timeout: kTestTimeoutMs }, () => {
  let chatId;
  const world = withPage(
    [inference([userTurn("the chat to open")], sse([text("The answer to open."), finish()])), ...accountRoutes()],
    { keepStatusTexts: true, signIn: true },
  );
  before(async () => {
    const composer = world.page.getByRole("textbox", { name: "输入消息" });
    await composer.fill("the chat to open");
    await composer.press("Enter");
    await world.page.locator(".q-message-assistant").filter({ hasText: "The answer to open." }).waitFor();
    chatId = (await world.invoke("list_chats")).find((c) => c.title === "the chat to open").id;
  });

  const sidebarItem = (id) => world.page.locator(`.q-sidebar .q-chat-item[data-chat-id="${id}"]`);

  // The route as the router meets it from a link: a history entry and its popstate.
  async function visit(path) {
    await world.page.evaluate((to) => {
      history.pushState({}, "", to);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, path);
    await world.page.waitForURL(`${world.base}${path}`);
  }

  for (const [path, shown] of [
    ["/company", "一句话开公司"],
    ["/workflow", "新建工作流"],
    ["/canvas", "运行"],
    ["/writing", "导出 HTML"],
  ]) {
    test(`a chat chosen in the sidebar on ${path} opens the chat page with it`, async () => {
      // Another chat is open first, so only the choice can bring the answer back.
      await world.page.getByRole("button", { name: "新建任务" }).first().click();
      await world.page.getByText("不止聊天，搞定一切").waitFor();
      await visit(path);
      await world.page.getByRole("button", { name: shown, exact: true }).first().waitFor();
      await sidebarItem(chatId).locator(".q-chat-item-main").click();
      await world.page.waitForURL(`${world.base}/app`);
      await world.page.locator(".q-message-assistant").filter({ hasText: "The answer to open." }).waitFor();
      assert.equal(await sidebarItem(chatId).locator(".q-chat-item-main").getAttribute("aria-current"), "true");
    });
  }

  test("导出 HTML asks where through the save dialog, says where, and the file stands alone", async () => {
    await visit("/writing");
    await world.page.getByRole("textbox", { name: "文档标题" }).fill("周报/三月");
    const editor = world.page.getByRole("textbox", { name: "正文" });
    await editor.click();
    await world.page.keyboard.type("本周上线");
    await world.page.getByRole("button", { name: "H1", exact: true }).click();
    // A piece whose inline style names the page's custom properties, as WebKit's editing leaves
    // text it moves or pastes (it writes the page's declared values).
    const expected = await world.page.evaluate(() => {
      const piece = document.createElement("span");
      piece.style.cssText = "font-family: var(--font-ui); color: var(--color-text)";
      piece.textContent = "，按时完成";
      document.querySelector(".q-writing-editor h1").append(piece);
      const style = getComputedStyle(piece);
      return { font: style.fontFamily, color: style.color, html: piece.outerHTML };
    });
    assert.match(expected.html, /var\(--font-ui\)/);
    const attribute = (value) => value.replaceAll('"', "&quot;");

    // Cancelled: nothing is written and nothing is said.
    world.answerDialogs(null);
    const asked = world.page.waitForRequest(
      (request) =>
        new URL(request.url()).pathname === "/invoke" && (request.postData() ?? "").includes("plugin:dialog|save"),
    );
    await world.page.getByRole("button", { name: "导出 HTML" }).click();
    const dialogCall = JSON.parse((await asked).postData());
    assert.deepEqual(dialogCall.args.options, {
      title: "导出 HTML",
      defaultPath: "周报_三月.html",
      filters: [{ name: "HTML", extensions: ["html"] }],
    });

    const file = join(world.root, "exports", "周报.html");
    world.answerDialogs(file);
    await world.page.getByRole("button", { name: "导出 HTML" }).click();
    await world.statusShown(`已导出到 ${file}`);
    assert.deepEqual(
      await world.page.evaluate(() => window.__statusTexts.filter((t) => t.startsWith("已导出到"))),
      [`已导出到 ${file}`],
      "the cancelled export said nothing",
    );
    for (const [width, height] of kSizes) {
      await world.page.setViewportSize({ width, height });
      await world.page.locator(".q-notice-pill").waitFor();
      await world.page.screenshot({ path: join(kShotDir, `browser-writing-exported-${width}x${height}.png`) });
    }
    await world.page.setViewportSize(kViewport);

    const html = readFileSync(file, "utf8");
    assert.match(html, /^<!DOCTYPE html><html><head><meta charset="utf-8"><title>周报\/三月<\/title><\/head><body>/);
    assert.match(html, /<h1>本周上线/);
    assert.ok(!html.includes("var("), `a custom property of the page is left in ${html}`);
    assert.ok(html.includes(`font-family: ${attribute(expected.font)};`), `the page's font is not in ${html}`);
    assert.ok(html.includes(`color: ${expected.color};`), `the page's colour is not in ${html}`);

    // A folder that cannot hold the file: the page says the export failed.
    writeFileSync(join(world.root, "a-file"), "");
    world.answerDialogs(join(world.root, "a-file", "周报.html"));
    await world.page.getByRole("button", { name: "导出 HTML" }).click();
    await world.statusShown("导出失败：");
    assert.ok(!existsSync(join(world.root, "a-file", "周报.html")));
  });

  test("the archived tab follows an archive made in another tab and a restore made outside it", async () => {
    await visit("/app");
    // A second tab of the same window's page, on the settings page's archived tab.
    const other = await world.context.newPage();
    await other.goto(`${world.base}/app#quenlow-token=${world.token}`);
    await other.getByRole("button", { name: "设置", exact: true }).click();
    await other.getByRole("menuitem", { name: "设置", exact: true }).click();
    await other.waitForURL(`${world.base}/settings`);
    await other.getByRole("navigation", { name: "设置" }).getByRole("button", { name: "已归档", exact: true }).click();
    await other.getByText("回收站是空的").waitFor();

    // Archived in the first tab; the settings tab shows it once its window has focus again.
    await sidebarItem(chatId).hover();
    await sidebarItem(chatId).getByRole("button", { name: "更多操作" }).click();
    await world.page.getByRole("menuitem", { name: "归档" }).click();
    await sidebarItem(chatId).waitFor({ state: "detached" });
    // The row leaves the sidebar before the back end has stored the archive: focus once it has.
    await until(
      async () => (await world.invoke("list_chats")).some((c) => c.id === chatId && c.archived),
      "the chat stored as archived",
    );
    await other.evaluate(() => window.dispatchEvent(new Event("focus")));
    const row = other.locator(`.q-archived-row[data-chat-id="${chatId}"]`);
    await row.waitFor();
    assert.equal((await row.locator(".q-archived-title").textContent()).trim(), "the chat to open");

    // Restored outside the tab (as another window would): the row goes once the tab has focus.
    await world.invoke("set_chat_archived", { id: chatId, archived: false });
    await other.evaluate(() => window.dispatchEvent(new Event("focus")));
    await row.waitFor({ state: "detached" });
    await other.getByText("回收站是空的").waitFor();
    await other.close();
  });
});
