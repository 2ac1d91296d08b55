// The chat page's company panel in Chromium against the program's browser bridge, with the
// scripted fake as the account server: in company mode the panel follows the active company of
// the server's list and shows its budget, team and ledger, hires an employee, and says so when
// a company's detail cannot be loaded; the hire dialog has the page's own controls and says why
// a hire was refused inside it, over none of its fields, at 900×600 and 2560×1440.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { accountRoutes, json, pageRoute } from "./account_script.mjs";
import { kActiveCompany, kDraft } from "./company_fixtures.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";

const kTestTimeoutMs = 480_000;

const entry = (description, amount, balanceAfter, kind = "task") => ({
  kind,
  description,
  amount,
  balanceAfter,
  createdAt: "2026-03-01T08:00:00Z",
});

const kActive = {
  ...kActiveCompany,
  phases: [{ title: "调研", summary: "市场与竞品", tasks: [{ id: "t1" }, { id: "t2" }, { id: "t3" }] }],
  logs: [
    entry("启动资金", 0, 3000, "deposit"),
    entry("市场调研", 200, 2800),
    entry("竞品分析", 150, 2650),
    entry("需求文档", 300, 2350),
    entry("原型设计", 250, 2100),
    entry("首页开发", 350, 1750),
  ],
};
const kClosed = {
  id: "c3",
  name: "旧项目",
  status: "completed",
  goal: "",
  totalBudget: 500,
  usedBudget: 500,
  durationDays: 2,
};

function companyRoutes() {
  return [
    ...pageRoute("GET", "/api/company", [json([kDraft, kActive, kClosed])]),
    ...pageRoute("GET", "/api/company/c1", [json(kDraft)]),
    ...pageRoute("GET", "/api/company/c2", [json(kActive)]),
    ...pageRoute("GET", "/api/company/c3", [json({ error: "公司数据不可用" }, 500)]),
    // The first hire is taken; every later one is refused.
    ...pageRoute("POST", "/api/company/c2/employees", [json({ id: "e9" }), json({ error: "名额已满" }, 400)]),
  ];
}

describe("the company panel in the browser", { timeout: kTestTimeoutMs }, () => {
  const world = withPage([...companyRoutes(), ...accountRoutes()], {
    keepStatusTexts: true,
    signIn: true,
    // The composer's stored workspace mode, as the mode menu would leave it.
    setUp: (world) => world.page.addInitScript(() => localStorage.setItem("quenlow_workspace_mode", "company")),
  });

  const panel = () => world.page.getByRole("complementary", { name: "公司模式" });
  const chooseCompany = async (name) => {
    await panel().getByRole("button", { name: "选择公司" }).click();
    await world.page.getByRole("listbox", { name: "选择公司" }).getByRole("option", { name }).click();
  };
  const companyRequests = async () =>
    (await world.server.requests()).filter((r) => r.method !== "OPTIONS" && r.path.startsWith("/api/company"));

  test("in company mode the panel follows the active company with its budget, team and ledger", async () => {
    await panel().getByRole("heading", { name: "记账工坊" }).waitFor();
    assert.equal(await world.page.getByRole("complementary", { name: "任务监控" }).count(), 0);
    const box = await panel().boundingBox();
    assert.equal(Math.round(box.width), 300);
    const text = await panel().textContent();
    for (const part of [
      "公司模式",
      "大 boss 自动分配流水预算与每日工作流，全流程自主开发",
      "运行中",
      "目标条件：首月 100 个用户",
      "1,250 / 3,000 (42%)",
      "期限7 天",
      "员工2 人",
      "任务3 项",
      "员工团队 (2)",
      "正在：写需求文档",
      "3 个任务 · 3 小时",
      "余额 1,750",
    ]) {
      assert.ok(text.includes(part), `the panel shows ${part}: ${text}`);
    }
    const ledger = await panel()
      .getByRole("list", { name: "预算流水" })
      .getByRole("listitem")
      .allTextContents();
    assert.deepEqual(ledger, [
      "首页开发-350余 1,750",
      "原型设计-250余 2,100",
      "需求文档-300余 2,350",
      "竞品分析-150余 2,650",
      "市场调研-200余 2,800",
    ]);
    await panel().getByRole("button", { name: "选择公司" }).click();
    const choice = world.page.getByRole("listbox", { name: "选择公司" });
    assert.deepEqual(await choice.getByRole("option").allTextContents(), [
      "草稿公司（待启动）",
      "记账工坊（运行中）",
      "旧项目（已完成）",
    ]);
    await world.page.keyboard.press("Escape");
    await choice.waitFor({ state: "detached" });
    const sent = await companyRequests();
    assert.equal(sent[0].path, "/api/company");
    const authorization = sent[0].headers.find(([name]) => name.toLowerCase() === "authorization");
    assert.deepEqual(authorization?.[1], "Bearer t-1");
    await world.page.screenshot({ path: join(kShotDir, "browser-company-panel.png") });
    await checkContrast(world.page, "the company panel");
  });

  test("a hire sends the employee, says 员工已入职 and reloads the company", async () => {
    await panel().getByRole("button", { name: "添加员工" }).click();
    const dialog = world.page.getByRole("dialog", { name: "创建员工" });
    await dialog.getByPlaceholder("例：张伟").fill("王芳");
    await dialog.getByPlaceholder("例：AI 提示词工程师").fill("  增长黑客 ");
    await checkContrast(world.page, "the panel's hire dialog");
    const isDetail = (r) => r.method === "GET" && r.path === "/api/company/c2";
    const loads = (await companyRequests()).filter(isDetail).length;
    await dialog.getByRole("button", { name: "入职" }).click();
    await world.statusShown("员工已入职");
    await dialog.waitFor({ state: "detached" });
    const hires = (await companyRequests()).filter((r) => r.method === "POST" && r.path === "/api/company/c2/employees");
    assert.equal(hires.length, 1);
    assert.deepEqual(JSON.parse(hires[0].body), { name: "王芳", role: "增长黑客", efficiency: 80 });
    // The reload follows the notice.
    await world.server.waitForRequests(isDetail, loads + 1, "a reload of the company's detail");
  });

  test("a company whose detail fails shows 加载公司详情失败 and keeps the shown company", async () => {
    await chooseCompany("旧项目（已完成）");
    await world.statusShown("加载公司详情失败");
    assert.ok(await panel().getByRole("heading", { name: "记账工坊" }).isVisible());
    await world.page.screenshot({ path: join(kShotDir, "browser-company-panel-failed.png") });
    // The notice goes by itself.
    await world.page
      .getByRole("status")
      .filter({ hasText: "加载公司详情失败" })
      .waitFor({ state: "detached" });
  });

  test("the panel and its hire dialog hold their layout at 900×600 and 2560×1440", async () => {
    await chooseCompany("记账工坊（运行中）");
    await panel().getByRole("heading", { name: "记账工坊" }).waitFor();
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const shot = join(kShotDir, `browser-company-panel-${width}x${height}.png`);
      assert.deepEqual(await checkLayout(world.page, width, height, shot), [], `the panel at ${width}×${height}`);
      await panel().getByRole("button", { name: "添加员工" }).click();
      const dialog = world.page.getByRole("dialog", { name: "创建员工" });
      await dialog.waitFor();
      await world.page.screenshot({ path: join(kShotDir, `browser-company-hire-${width}x${height}.png`) });
      // The dialog covers the page: its own controls lie inside it and inside the window.
      const box = await dialog.boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height);
      for (const control of await dialog.locator("input, select, button").all()) {
        const inner = await control.boundingBox();
        assert.ok(
          inner.x >= box.x && inner.x + inner.width <= box.x + box.width + 1,
          await control.evaluate((e) => e.outerHTML),
        );
      }
      // The page's own controls, not the toolkit's: a drop-down of the page and a themed slider.
      assert.equal(await dialog.locator("select").count(), 0, "the dialog has a native combo");
      assert.equal(await dialog.getByRole("slider", { name: "效率" }).evaluate((e) => getComputedStyle(e).appearance), "none");
      await dialog.getByRole("button", { name: "职位" }).click();
      await world.page.getByRole("listbox", { name: "职位" }).getByRole("option", { name: "数据分析师" }).click();
      assert.equal(await dialog.getByRole("button", { name: "职位" }).textContent(), "数据分析师");

      // A refused hire says why inside the dialog, where it covers none of its fields.
      await dialog.getByPlaceholder("例：张伟").fill("赵六");
      await dialog.getByRole("button", { name: "入职" }).click();
      const refusal = dialog.getByRole("alert");
      await refusal.filter({ hasText: "名额已满" }).waitFor();
      await world.page.screenshot({ path: join(kShotDir, `browser-company-hire-refused-${width}x${height}.png`) });
      const covered = await world.page.evaluate(() => {
        const dialog = document.querySelector('[role="dialog"][aria-label="创建员工"]');
        const fields = [...dialog.querySelectorAll("input, button")].map((el) => el.getBoundingClientRect());
        const texts = [...document.querySelectorAll('[role="status"], [role="alert"]')].map((el) => el.getBoundingClientRect());
        const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        return texts.some((text) => fields.some((field) => meets(text, field)));
      });
      assert.equal(covered, false, `a notice covers a field of the dialog at ${width}×${height}`);
      await dialog.getByRole("button", { name: "取消" }).click();
      await dialog.waitFor({ state: "detached" });
    }
    await world.page.setViewportSize(kViewport);
  });

  test("公司管理 opens the company page, and nothing broke the page's policy", async () => {
    await panel().getByRole("button", { name: "公司管理" }).click();
    await world.page.waitForURL(`${world.base}/company`);
    assert.deepEqual(
      world.errors.filter((e) => /Content Security Policy|Uncaught/.test(e)),
      [],
    );
  });
});
