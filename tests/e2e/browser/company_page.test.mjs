// The company page (/company) in Chromium against the program's browser bridge, with the scripted
// fake as the account server: the list and the active company's detail, the company's event
// stream (an event reloads the detail; junk is ignored; a dropped stream is opened again; a
// refused one leaves the poll), retrying, hiring, removing, closing, founding a company, a slow
// and a malformed answer, and the layout at 900×600 and 2560×1440.
import assert from "node:assert/strict";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { accountRoutes, companyEvents, json, pageRoute } from "./account_script.mjs";
import { kActiveCompany, kDraft } from "./company_fixtures.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { checkLayout, coveredControls } from "./layout_check.mjs";

const kTestTimeoutMs = 480_000;

const task = (id, name, status, fields = {}) => ({ id, name, status, description: `${name}的说明`, cost: 0, ...fields });

function active(secondTask) {
  return {
    ...kActiveCompany,
    phases: [
      {
        title: "市场调研",
        summary: "竞品与用户",
        tasks: [
          task("t1", "竞品分析", "completed", { assignedTo: { name: "张伟" }, cost: 150, output: "三家竞品的对比表" }),
          secondTask,
        ],
      },
      { title: "开发", summary: "前后端", tasks: [task("t3", "首页开发", "pending")] },
    ],
    logs: [
      { kind: "deposit", description: "启动资金", amount: 0, balanceAfter: 3000, createdAt: "2026-03-01T08:00:00Z" },
      { kind: "task", description: "竞品分析", amount: 150, balanceAfter: 2850, createdAt: "not a time" },
    ],
  };
}

const kRunning = active(task("t2", "用户访谈", "running", { assignedTo: { name: "李娜" } }));
const kFailed = active(task("t2", "用户访谈", "failed", { assignedTo: { name: "李娜" } }));
const kFounded = { ...kDraft, id: "c4", name: "新公司", status: "active", goal: "做一个番茄钟" };

function companyRoutes() {
  return [
    ...pageRoute("GET", "/api/company", [json([kDraft, kRunning]), json([kDraft, kRunning, kFounded])]),
    // The first load shows the running task; every later one the failed task.
    ...pageRoute("GET", "/api/company/c2", [json(kRunning), json(kFailed)]),
    // A slow answer that is not a company, then the draft.
    ...pageRoute("GET", "/api/company/c1", [{ ...json("junk"), gate: "slow" }, json(kDraft)]),
    ...pageRoute("GET", "/api/company/c4", [json(kFounded)]),
    // An event, junk, a stream that drops, then one that stays open.
    {
      method: "GET",
      path: "/api/company/c2/sse",
      responses: [
        companyEvents([["task_failed", "fail"], { raw: "data: {broken\n\n" }, { raw: "event: unknown\ndata: x\n\n" }], {
          drop: true,
        }),
        companyEvents([]),
      ],
    },
    { method: "GET", path: "/api/company/c1/sse", responses: [json({ error: "no stream" }, 500)] },
    { method: "GET", path: "/api/company/c4/sse", responses: [companyEvents([])] },
    ...pageRoute("POST", "/api/company/c2/tasks/t2/retry", [json({ ok: true })]),
    ...pageRoute("POST", "/api/company/c2/employees", [json({ id: "e9" })]),
    ...pageRoute("DELETE", "/api/company/c2/employees/e2", [json({ error: "员工正在工作" }, 409)]),
    ...pageRoute("POST", "/api/company/c2/cancel", [json({ ok: true })]),
    ...pageRoute("POST", "/api/company/autopilot", [json({ id: "c4" })]),
  ];
}

describe("the company page in the browser", { timeout: kTestTimeoutMs }, () => {
  const world = withPage([...companyRoutes(), ...accountRoutes()], {
    keepStatusTexts: true,
    // The document counts as hidden until a test shows it, so only the stream reloads the
    // detail; and whether the loading line ever showed is kept.
    setUp: (world) =>
      world.page.addInitScript(() => {
        window.__visibility = "hidden";
        Object.defineProperty(document, "visibilityState", { get: () => window.__visibility });
        window.__loadingShown = false;
        new MutationObserver(() => {
          if (document.querySelector(".q-company-loading")) window.__loadingShown = true;
        }).observe(document, { subtree: true, childList: true });
      }),
    signIn: true,
  });
  before(() => world.page.goto(`${world.base}/company#quenlow-token=${world.token}`));

  const detail = () => world.page.getByRole("region", { name: "公司详情" });
  const side = () => world.page.getByRole("complementary", { name: "团队与流水" });
  const list = () => world.page.getByRole("list", { name: "公司列表" });
  const sent = async (method, path) =>
    (await world.server.requests()).filter((r) => r.method === method && r.path === path);
  const isGet = (path) => (r) => r.method === "GET" && r.path === path;
  const isPost = (path) => (r) => r.method === "POST" && r.path === path;

  test("the page lists the companies and opens the active one with its phases, team and ledger", async () => {
    await detail().getByRole("heading", { name: "记账工坊" }).waitFor();
    assert.deepEqual(await list().getByRole("button").allTextContents(), [
      "草稿公司待启动还没开工0 / 1,0003 天",
      "记账工坊运行中做一个记账 App，一周上线1,250 / 3,0007 天",
    ]);
    assert.match(await list().locator("[aria-current]").textContent(), /^记账工坊/);
    const text = await detail().textContent();
    for (const part of [
      "刷新",
      "停业",
      "目标条件：首月 100 个用户",
      "1,250 / 3,000 (42%)",
      "预算3,000",
      "期限7 天",
      "员工2 人",
      "任务3 项",
      "1/2 完成 · 1 执行中",
      "竞品与用户",
      "竞品分析已完成张伟-150",
      "用户访谈执行中李娜",
      "0/1 完成",
      "首页开发待执行",
    ]) {
      assert.ok(text.includes(part), `the detail shows ${part}: ${text}`);
    }
    assert.equal(await detail().getByRole("button", { name: "重试" }).count(), 0);
    // The output unfolds on demand.
    await detail().getByRole("button", { name: "查看产出" }).first().click();
    await detail().getByText("三家竞品的对比表").waitFor();
    await checkContrast(world.page, "the company page with a task's output");
    const sideText = await side().textContent();
    for (const part of ["员工团队 (2)", "正在：写需求文档", "3 个任务 · 3 小时", "余额 1,750"]) {
      assert.ok(sideText.includes(part), `the side shows ${part}: ${sideText}`);
    }
    // Newest first; the unreadable time is left empty.
    const ledger = await side().getByRole("list", { name: "预算流水" }).getByRole("listitem").allTextContents();
    assert.equal(ledger[0], "竞品分析-150余 2,850");
    assert.match(ledger[1], /^启动资金\d\d-\d\d \d\d:\d\d余 3,000$/);
    // The stream carries the stored token in its query: the signed-in one, or the refreshed one
    // when the refused models request was answered first.
    const [stream] = await world.server.waitForRequests(isGet("/api/company/c2/sse"), 1, "the company's stream");
    const requests = await world.server.requests();
    const refresh = requests.findIndex(isPost("/api/auth/refresh"));
    const refreshedFirst = refresh >= 0 && refresh < requests.findIndex(isGet("/api/company/c2/sse"));
    assert.ok(
      stream.query === "token=t-1" || (refreshedFirst && stream.query === "token=t-2"),
      `the stream's query is ${stream.query}`,
    );
    await world.page.screenshot({ path: join(kShotDir, "browser-company-page.png") });
  });

  test("a task_failed event reloads the detail quietly and shows 重试; junk is ignored and a dropped stream comes back", async () => {
    const loads = (await sent("GET", "/api/company/c2")).length;
    await world.page.evaluate(() => (window.__loadingShown = false));
    await world.server.release("fail");
    await detail().getByRole("button", { name: "重试" }).waitFor();
    await checkContrast(world.page, "the company page with a failed task");
    assert.equal((await sent("GET", "/api/company/c2")).length, loads + 1);
    assert.equal(await world.page.evaluate(() => window.__loadingShown), false);
    // The stream dropped after the junk; the page opens it again.
    await world.server.waitForRequests(isGet("/api/company/c2/sse"), 2, "the stream opened again");
    assert.ok(await detail().getByRole("heading", { name: "记账工坊" }).isVisible());
  });

  test("重试 requeues the failed task", async () => {
    const loads = (await sent("GET", "/api/company/c2")).length;
    await detail().getByRole("button", { name: "重试" }).click();
    await checkContrast(world.page, "the company page's notice", ".q-company-notice");
    await world.statusShown("任务已重新排队");
    assert.equal((await sent("POST", "/api/company/c2/tasks/t2/retry")).length, 1);
    await world.server.waitForRequests(isGet("/api/company/c2"), loads + 1, "a reload after the retry");
  });

  test("a hire sends the employee; a refused removal shows the server's text", async () => {
    await side().getByRole("button", { name: "添加员工" }).click();
    const dialog = world.page.getByRole("dialog", { name: "创建员工" });
    assert.ok((await dialog.textContent()).includes("为 记账工坊 招募新员工"));
    await dialog.getByPlaceholder("例：张伟").fill(" 王芳 ");
    await dialog.getByRole("button", { name: "职位" }).click();
    await world.page.getByRole("listbox", { name: "职位" }).getByRole("option", { name: "数据分析师" }).click();
    await checkContrast(world.page, "the hire dialog");
    await dialog.getByRole("button", { name: "入职" }).click();
    await world.statusShown("员工已入职");
    await dialog.waitFor({ state: "detached" });
    const [hire] = await sent("POST", "/api/company/c2/employees");
    assert.deepEqual(JSON.parse(hire.body), { name: "王芳", role: "数据分析师", efficiency: 80 });

    await side().getByRole("button", { name: "移除员工" }).nth(1).click();
    await world.statusShown("员工正在工作");
    assert.equal((await sent("DELETE", "/api/company/c2/employees/e2")).length, 1);
  });

  test("停业 closes the company and loads the list again", async () => {
    const lists = (await sent("GET", "/api/company")).length;
    await detail().getByRole("button", { name: "停业" }).click();
    await world.statusShown("公司已停业");
    assert.equal((await sent("POST", "/api/company/c2/cancel")).length, 1);
    await world.server.waitForRequests(isGet("/api/company"), lists + 1, "the list loaded again");
  });

  test("a slow answer shows 加载中…, a malformed one 加载公司详情失败, and the page stays usable", async () => {
    await list().getByRole("button", { name: /草稿公司/ }).click();
    await detail().getByText("加载中…").waitFor();
    await world.page.screenshot({ path: join(kShotDir, "browser-company-page-loading.png") });
    await checkContrast(world.page, "the company page loading a detail");
    await world.server.release("slow");
    await world.statusShown("加载公司详情失败");
    await detail().getByText("加载中…").waitFor({ state: "detached" });
    // Chosen again, the draft opens.
    await list().getByRole("button", { name: /草稿公司/ }).click();
    await detail().getByRole("heading", { name: "草稿公司" }).waitFor();
    await detail().getByText("大 boss 正在规划每日工作流…").waitFor();
    assert.equal(await detail().getByRole("button", { name: "停业" }).count(), 0);
    assert.ok((await side().textContent()).includes("暂无员工"));
    assert.ok((await side().textContent()).includes("暂无流水"));
    await checkContrast(world.page, "a draft company");
  });

  test("with its stream refused, the visible page polls the detail", async () => {
    await world.server.waitForRequests(isGet("/api/company/c1/sse"), 1, "the draft's stream");
    const loads = (await sent("GET", "/api/company/c1")).length;
    await world.page.evaluate(() => (window.__visibility = "visible"));
    await world.server.waitForRequests(isGet("/api/company/c1"), loads + 1, "a poll of the detail");
    await world.page.evaluate(() => (window.__visibility = "hidden"));
  });

  test("一句话开公司 founds a company from one sentence and opens it", async () => {
    await world.page.getByRole("button", { name: "一句话开公司" }).click();
    const dialog = world.page.getByRole("dialog", { name: "一句话开公司" });
    const text = await dialog.textContent();
    for (const part of [
      "大 boss 自动组建团队、分配流水预算、生成每日工作流并全流程开工",
      "全流程：市场调研 → 策划 → 前端/后端开发 → 服务器部署 → 推广文案 → 定时运维与用户反馈分析。 不跑测试环节，靠深度推理保证链路贯通。",
    ]) {
      assert.ok(text.includes(part), `the dialog shows ${part}: ${text}`);
    }
    const submit = dialog.getByRole("button", { name: "创建并开工" });
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByRole("textbox", { name: "产品目标（说一句话）" }).fill("  做一个番茄钟  ");
    const budget = dialog.getByRole("spinbutton", { name: "预算" });
    await budget.fill("99");
    assert.equal(await submit.isDisabled(), true);
    await budget.fill("100");
    assert.equal(await submit.isDisabled(), false);
    await checkContrast(world.page, "the founding dialog");
    await dialog.getByRole("spinbutton", { name: "期限（天）" }).fill("0");
    await submit.click();
    await world.statusShown("公司已成立，大 boss 正在分配任务并开工");
    await dialog.waitFor({ state: "detached" });
    const [start] = await sent("POST", "/api/company/autopilot");
    assert.deepEqual(JSON.parse(start.body), { goal: "做一个番茄钟", budget: 100, days: 7 });
    await detail().getByRole("heading", { name: "新公司" }).waitFor();
    await list().getByRole("button", { name: /新公司/ }).waitFor();
  });

  test("at 900×600 and 2560×1440 the founding notice covers no control, 一句话开公司 among them", async () => {
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      await world.page.setViewportSize({ width, height });
      await world.page.getByRole("button", { name: "一句话开公司", exact: true }).click();
      const dialog = world.page.getByRole("dialog", { name: "一句话开公司" });
      await dialog.getByRole("textbox", { name: "产品目标（说一句话）" }).fill("做一个番茄钟");
      await dialog.getByRole("button", { name: "创建并开工" }).click();
      await world.page.locator(".q-top-notice").filter({ hasText: "公司已成立" }).waitFor();
      assert.deepEqual(await coveredControls(world.page, ".q-top-notice"), [], `at ${width}×${height}`);
      await world.page.screenshot({ path: join(kShotDir, `browser-company-notice-${width}x${height}.png`) });
      await dialog.waitFor({ state: "detached" });
    }
    await world.page.setViewportSize(kViewport);
  });

  test("the page and its dialogs hold their layout at 900×600 and 2560×1440", async () => {
    await list().getByRole("button", { name: /记账工坊/ }).click();
    await detail().getByRole("heading", { name: "记账工坊" }).waitFor();
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const shot = join(kShotDir, `browser-company-page-${width}x${height}.png`);
      assert.deepEqual(await checkLayout(world.page, width, height, shot), [], `the page at ${width}×${height}`);
      await world.page.getByRole("button", { name: "一句话开公司" }).click();
      const dialog = world.page.getByRole("dialog", { name: "一句话开公司" });
      await dialog.waitFor();
      await world.page.screenshot({ path: join(kShotDir, `browser-company-create-${width}x${height}.png`) });
      const box = await dialog.boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height);
      await dialog.getByRole("button", { name: "取消" }).click();
      await dialog.waitFor({ state: "detached" });
    }
    await world.page.setViewportSize(kViewport);
    assert.deepEqual(
      world.errors.filter((e) => /Content Security Policy|Uncaught/.test(e)),
      [],
    );
  });
});
