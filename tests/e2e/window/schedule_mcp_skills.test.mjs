// The schedule, MCP and skills pages in the real window, driven through WebKitWebDriver, with
// the scripted fake as the account server and the market's real memory server from npm (started
// by `npx -y` offline from the npm cache the MCP tests' set-up fills): the form keeps the
// keyboard's focus and asks before Escape drops what was written; a daily task is created from
// the form and listed, its card naming its model 自动驾驶; the memory server is installed and shown connected with its tools;
// the skills page shows its frame. Each page passes the layout check at 900×600 and 2560×1440,
// its screenshots saved. Needs an X display of at least 2560×1440 with a window manager
// (run.sh), FAKE_SERVER_BINARY and QUENLOW_MCP_NPM_CACHE.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… QUENLOW_MCP_NPM_CACHE=… SHOT_DIR=/tmp/shots node schedule_mcp_skills.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { before, describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import { accountRoutes } from "../browser/account_script.mjs";
import { checkWindowLayout, settleWindow } from "../browser/layout_check.mjs";
import { driverUntil, invoke, kWaitMs, walkDialog, withWindow } from "./window_harness.mjs";

const { By, Key } = webdriver;
const until = driverUntil;
const npmCache = process.env.QUENLOW_MCP_NPM_CACHE;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();
// Starting a server through npx on a busy machine can take a while.
const kInstallWaitMs = 120_000;

// The element holding `text` (whitespace-normalised) inside the element matched by `scope`.
const withText = (scope, text) => By.xpath(`${scope}//*[normalize-space()='${text}']`);

describe("the schedule, MCP and skills pages in the real window", { timeout: 480_000 }, () => {
  before(() => assert.ok(npmCache && fs.existsSync(npmCache), `the npm cache of the MCP tests at ${npmCache}`));
  const window = withWindow(accountRoutes(), {
    // npx starts the market's servers from the MCP tests' cache, offline.
    env: (home) => ({
      npm_config_cache: npmCache,
      npm_config_offline: "true",
      npm_config_update_notifier: "false",
      MEMORY_FILE_PATH: path.join(home.root, "memory.jsonl"),
    }),
    signIn: true,
  });

  // Opens the page of a "更多" link of the sidebar.
  async function openFromSidebar(label, route) {
    const { driver } = window;
    const link = By.xpath(`//*[contains(@class,'q-sidebar-link')][normalize-space()='${label}']`);
    const more = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='更多']")), kWaitMs);
    if ((await driver.findElements(link)).length === 0) await more.click();
    await (await driver.wait(until.elementLocated(link), kWaitMs)).click();
    await driver.wait(until.urlMatches(new RegExp(`${route}$`)), kWaitMs);
  }

  async function checkBothSizes(name, { modal = false } = {}) {
    const { driver } = window;
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const file = path.join(shotDir, `window-${name}-${width}x${height}.png`);
      const problems = (await checkWindowLayout(driver, width, height, file)).filter(
        (problem) => !(modal && problem.includes(" overlaps ")),
      );
      assert.deepEqual(problems, [], `${name} at ${width}×${height}`);
    }
    await settleWindow(driver, 1280, 800);
  }

  test("a daily task is created from the form and listed", async () => {
    const { driver } = window;
    // The chat page has settled the chat's model (the built-in agent's own, auto), which the form
    // takes as its default.
    await driver.wait(
      async () => (await invoke(driver, "get_setting", { key: "default_model" })).ok === "auto",
      kWaitMs,
      "the chat's model chosen",
    );
    await openFromSidebar("定时任务", "/schedule");
    await driver.wait(until.elementLocated(withText("", "暂无定时任务，点击上方「新建定时任务」创建")), kWaitMs);
    const create = await driver.findElement(By.xpath("//button[normalize-space()='新建定时任务']"));
    const formBy = By.css('[role="dialog"][aria-label="新建定时任务"]');
    // From the keyboard: the form keeps the focus, Escape closes it and the focus is back.
    await walkDialog(driver, "the schedule form", create, formBy);
    await create.click();
    const form = await driver.wait(until.elementLocated(formBy), kWaitMs);
    await form.findElement(By.css('input[placeholder="例如：每天早上整理项目进展"]')).sendKeys("每日整理");
    await form.findElement(By.css("textarea")).sendKeys("整理昨天的笔记");
    // Written into, the form asks before Escape drops it; Escape on the question keeps it.
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const question = await driver.wait(until.elementLocated(By.css('[role="alertdialog"][aria-label="放弃填写的内容？"]')), kWaitMs);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(until.stalenessOf(question), kWaitMs);
    await checkBothSizes("schedule-form", { modal: true });
    await form.findElement(By.xpath(".//button[normalize-space()='保存']")).click();
    await driver.wait(until.stalenessOf(form), kWaitMs);
    const card = await driver.wait(until.elementLocated(By.css('li[aria-label="每日整理"]')), kWaitMs);
    const shown = () => card.getAttribute("textContent");
    await driver.wait(async () => (await shown()).includes("每天 · 09:00"), kWaitMs);
    assert.match(await shown(), /^每日整理/);
    assert.match(await shown(), /整理昨天的笔记/);
    assert.match(await shown(), /已启用/);
    // The card names the model as the form's picker does.
    assert.match(await shown(), /自动驾驶/);
    await checkBothSizes("schedule-list");
  });

  test("the memory server installs from the market and shows connected with its tools", async () => {
    const { driver } = window;
    await openFromSidebar("MCP 市场", "/mcp");
    const entry = "//section[@aria-label='精选服务']//li[@aria-label='知识图谱记忆']";
    const install = await driver.wait(until.elementLocated(By.xpath(`${entry}//button[normalize-space()='安装']`)), kWaitMs);
    await checkBothSizes("mcp-market");
    await install.click();
    const card = "//section[@aria-label='已安装']//li[@aria-label='知识图谱记忆']";
    await driver.wait(until.elementLocated(withText(card, "已连接")), kInstallWaitMs);
    const shown = await driver.findElement(By.xpath(card)).getAttribute("textContent");
    const tools = Number(/(\d+) 个工具 · \d+ 个资源/.exec(shown)?.[1]);
    assert.ok(tools > 3, `the memory server's tools: ${shown}`);
    await driver.wait(until.elementLocated(withText(entry, `${tools} 个工具已由 AI 按需调用`)), kWaitMs);
    await checkBothSizes("mcp-installed");
  });

  test("the skills page shows its frame and its filter", async () => {
    const { driver } = window;
    await driver.executeScript(`history.pushState({}, "", "/skills"); dispatchEvent(new PopStateEvent("popstate"));`);
    await driver.wait(until.elementLocated(withText("", "技能市场")), kWaitMs);
    await driver.findElement(withText("", "暂无可用技能"));
    const installed = await driver.findElement(By.xpath("//button[normalize-space()='已安装']"));
    await installed.click();
    await driver.wait(async () => (await installed.getAttribute("aria-pressed")) === "true", kWaitMs);
    await checkBothSizes("skills");
  });
});
