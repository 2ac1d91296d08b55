// The company and workflow pages in the real window, driven through WebKitWebDriver against the
// scripted account server: the company list opens a company with its phases, team and ledger,
// and its founding dialog keeps the keyboard's focus; on the workflow page a node placed from the
// palette and saved reaches the server's workflow store and stays in the list, nothing lies over
// the empty canvas's hint at 900×600 and 2560×1440, the node editor keeps the focus, and at
// 900×600 the saved notice covers no control. Needs an X display with a window manager (run.sh) and
// FAKE_SERVER_BINARY.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… SHOT_DIR=/tmp/shots node pages.test.mjs
import assert from "node:assert/strict";
import os from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import { accountRoutes, companyEvents, json, kCors, pageRoute } from "../browser/account_script.mjs";
import { coveredWindowControls, settleWindow, textWindowCovers } from "../browser/layout_check.mjs";
import { driverUntil, kWaitMs, saveShownPage, walkDialog, withWindow } from "./window_harness.mjs";

const { By, Key } = webdriver;
const until = driverUntil;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();

const store = (operation) => ({ headers: kCors, workflow_store: operation });

const kCompany = {
  id: "c2",
  name: "记账工坊",
  status: "active",
  goal: "做一个记账 App，一周上线",
  totalBudget: 3000,
  usedBudget: 1250,
  durationDays: 7,
  employees: [
    { id: "e1", name: "张伟", role: "产品经理", efficiency: 90, status: "working", tasksCompleted: 3 },
  ],
  phases: [
    {
      title: "市场调研",
      summary: "竞品与用户",
      tasks: [{ id: "t1", name: "竞品分析", status: "completed", description: "三家竞品", cost: 150 }],
    },
  ],
  logs: [
    {
      kind: "task",
      description: "竞品分析",
      amount: 150,
      balanceAfter: 2850,
      createdAt: "2026-03-01T08:00:00Z",
    },
  ],
};

function routes() {
  return [
    ...pageRoute("GET", "/api/company", [json([kCompany])]),
    ...pageRoute("GET", "/api/company/c2", [json(kCompany)]),
    { method: "GET", path: "/api/company/c2/sse", responses: [companyEvents([])] },
    ...pageRoute("GET", "/api/workflow", [store("list")]),
    ...pageRoute("POST", "/api/workflow", [store("save")]),
    ...accountRoutes(),
  ];
}

// The visible text of the first element `css` matches, "" while there is none.
const textOf = (driver, css) =>
  driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? ""`, css);

const button = (driver, name) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${name}']`)), kWaitMs);

describe("the company and workflow pages in the real window", { timeout: 240_000 }, () => {
  const window = withWindow(routes(), { signIn: true });

  test("the company list opens a company with its phases, team and ledger", async () => {
    const { driver } = window;
    // The page's own router follows the history, as the company panel's button does.
    await driver.executeScript(
      `history.pushState(null, "", "/company"); dispatchEvent(new PopStateEvent("popstate"));`,
    );
    const entry = await driver.wait(
      until.elementLocated(By.xpath("//button[.//*[normalize-space()='记账工坊']]")),
      kWaitMs,
    );
    await entry.click();
    await driver.wait(
      async () => (await textOf(driver, "body")).includes("市场调研"),
      kWaitMs,
      "the phase shows",
    );
    const shown = await textOf(driver, "body");
    for (const text of ["竞品分析", "张伟", "产品经理"])
      assert.ok(shown.includes(text), `the page shows ${text}: ${shown}`);
    // Grouped as the locale groups digits (none in the test's C locale).
    assert.match(shown, /1,?250 \/ 3,?000 \(42%\)/);
    await window.server.waitForRequests(
      (r) => r.method === "GET" && r.path === "/api/company/c2/sse",
      1,
      "the event stream",
    );
    await saveShownPage(driver, path.join(shotDir, "window-company-page.png"));
    // The founding dialog, from the keyboard.
    await walkDialog(
      driver,
      "the founding dialog",
      await button(driver, "一句话开公司"),
      By.css('[role="dialog"][aria-label="一句话开公司"]'),
    );
  });

  test("a workflow placed from the palette and saved reaches the server and stays in the list", async () => {
    const { driver } = window;
    const more = await button(driver, "更多");
    if ((await more.getAttribute("aria-expanded")) !== "true") await more.click();
    await (await button(driver, "可视化工作流")).click();
    await driver.wait(until.urlMatches(/\/workflow$/), kWaitMs);
    await (await button(driver, "新建工作流")).click();
    // The empty canvas's hint: nothing lies over its text, the palette least of all.
    await driver.wait(until.elementLocated(By.xpath("//p[normalize-space()='画布是空的']")), kWaitMs);
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      await settleWindow(driver, width, height);
      assert.deepEqual(await textWindowCovers(driver, ".q-workflow-empty"), [], `the hint at ${width}×${height}`);
      await saveShownPage(driver, path.join(shotDir, `window-workflow-empty-${width}x${height}.png`));
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await (
      await driver.wait(until.elementLocated(By.xpath("//button[.//*[normalize-space()='AI 任务']]")), kWaitMs)
    ).click();
    await driver.wait(until.elementLocated(By.css("[data-node-id]")), kWaitMs);
    // Typed over the selected default name, as a user does: WebDriver's clear() sets the value
    // without an input event, so the page's next render brings the old name back. (WebKitWebDriver
    // types nothing that follows a chord in the same call.)
    const name = await driver.findElement(By.css('input[placeholder="工作流名称"]'));
    await name.sendKeys(Key.chord(Key.CONTROL, "a"));
    await name.sendKeys("窗口里的工作流");
    await driver.wait(async () => (await name.getAttribute("value")) === "窗口里的工作流", kWaitMs);
    await (await button(driver, "保存")).click();
    const [saved] = await window.server.waitForRequests(
      (r) => r.method === "POST" && r.path === "/api/workflow",
      1,
      "the saved workflow",
    );
    const body = JSON.parse(saved.body);
    assert.equal(body.name, "窗口里的工作流");
    assert.deepEqual(
      body.nodes.map((node) => node.label),
      ["AI 任务 1"],
    );
    await driver.wait(
      async () => (await textOf(driver, '[aria-label="工作流列表"]')).includes("窗口里的工作流"),
      kWaitMs,
      "the list holds the saved workflow",
    );
    await saveShownPage(driver, path.join(shotDir, "window-workflow-page.png"));

    // The node editor, from the keyboard.
    await walkDialog(
      driver,
      "the node editor",
      await driver.findElement(By.xpath("//*[@data-node-id]//button[normalize-space()='编辑']")),
      By.css('[role="dialog"][aria-label="编辑节点"]'),
    );
    // At 900×600 the saved notice stands where it covers no control, 返回 among them.
    await settleWindow(driver, 900, 600);
    await (await button(driver, "保存")).click();
    await driver.wait(until.elementLocated(By.xpath("//*[contains(@class,'q-top-notice')][normalize-space()='工作流已保存']")), kWaitMs);
    assert.deepEqual(await coveredWindowControls(driver, ".q-top-notice"), []);
    await saveShownPage(driver, path.join(shotDir, "window-workflow-saved-900x600.png"));
    await settleWindow(driver, 1280, 800);
  });
});
