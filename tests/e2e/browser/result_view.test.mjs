// A result document (".canvas.json") in the artifact viewer, in Chromium against the program:
// title, tiles, the three charts, the sortable and filterable table and the issue list whose
// instruction reaches the clipboard, at both window sizes; hostile and oversized values render
// as text, quickly.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { checkContrast } from "./contrast_check.mjs";
import { withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";
import {
  kFirstIssuePrompt,
  kHostileDocument,
  kResultDocument,
} from "./result_fixture.mjs";

const kTestTimeoutMs = 480_000;

const world = withPage([], { each: true });

// The viewer's page on `document` written as `name`, once its event stream is open.
async function openResult(name, document) {
  const file = join(world.root, name);
  writeFileSync(file, JSON.stringify(document));
  await world.invoke("open_artifact_window", { filePath: file });
  const events = world.page.waitForResponse(
    (response) => new URL(response.url()).pathname === "/events",
  );
  await world.page.goto(
    `${world.base}/?window=artifact-viewer#quenlow-token=${world.token}`,
  );
  await events;
  return file;
}

const columnTexts = (table, column) =>
  table.locator(`tbody tr td:nth-child(${column})`).allTextContents();

describe("a result document in the artifact viewer", () => {
  test(
    "shows title, tiles, charts, a sortable table and issues whose fix goes to the clipboard",
    { timeout: kTestTimeoutMs },
    async () => {
      await world.context.grantPermissions(
        ["clipboard-read", "clipboard-write"],
        { origin: world.base },
      );
      const file = await openResult("dashboard.canvas.json", kResultDocument);
      const page = world.page;
      await page.getByRole("heading", { name: "季度运营看板" }).waitFor();
      assert.equal(
        await page.locator(".q-artifact-name").textContent(),
        "dashboard.canvas.json",
      );
      assert.equal(
        await page.getByRole("button", { name: "系统打开" }).count(),
        0,
      );
      assert.equal(
        await page.locator(".q-result-path").getAttribute("title"),
        file,
      );
      await page.getByText("第三季度的订单、渠道与待修问题。").waitFor();
      assert.deepEqual(
        await page.locator(".q-result-metric-label").allTextContents(),
        ["订单数", "退款率", "故障", "客单价"],
      );
      assert.deepEqual(
        await page.locator(".q-result-metric-value").allTextContents(),
        ["1280", "3.4%", "2", "¥86"],
      );

      // Pie: a segment per channel with its share; bar: a row per region, the empty one still drawn;
      // line: a polyline per series with a dot per month.
      const pie = page.locator("[data-section='pie']");
      assert.deepEqual(
        await pie.locator(".q-result-legend-share").allTextContents(),
        ["(50%)", "(30%)", "(20%)"],
      );
      assert.equal(await pie.locator("svg text").first().textContent(), "100");
      const bars = page.locator("[data-section='bar']");
      assert.deepEqual(
        await bars.locator(".q-result-bar-value").allTextContents(),
        ["400", "300", "0"],
      );
      const widths = await bars
        .locator(".q-result-bar")
        .evaluateAll((els) => els.map((el) => el.style.width));
      assert.deepEqual(widths, ["100%", "75%", "1.5%"]);
      const line = page.locator("[data-section='line']");
      assert.equal(await line.locator("polyline").count(), 2);
      assert.equal(await line.locator("circle").count(), 6);

      // Table: numbers written as texts sort as numbers, a second click reverses, the filter narrows.
      const table = page.locator("[data-section='table']");
      await table.getByRole("button", { name: "订单" }).click();
      assert.deepEqual(await columnTexts(table, 2), ["2", "9", "10", "120"]);
      await table.getByRole("button", { name: "订单" }).click();
      assert.deepEqual(await columnTexts(table, 2), ["120", "10", "9", "2"]);
      assert.equal(
        await table.locator("th[aria-sort='descending']").textContent(),
        "订单↓",
      );
      await table.getByPlaceholder("筛选…").fill("  浦东 ");
      assert.deepEqual(await columnTexts(table, 1), ["浦东店"]);
      await table.getByPlaceholder("筛选…").fill("没有这家");
      assert.deepEqual(await columnTexts(table, 1), ["暂无数据"]);
      await table.getByRole("button", { name: "清除" }).click();
      assert.equal((await columnTexts(table, 1)).length, 4);

      // Issues: the badge, and the instruction copied to the clipboard with its confirmation.
      const issues = page.locator(".q-result-issue");
      assert.deepEqual(
        await issues.locator(".q-result-badge").allTextContents(),
        ["P0", "P3"],
      );
      await issues
        .first()
        .getByRole("button", { name: "AI 修复（复制指令）" })
        .click();
      await issues
        .first()
        .getByRole("button", { name: "已复制，粘贴到对话框继续" })
        .waitFor();
      assert.equal(
        await page.evaluate(() => navigator.clipboard.readText()),
        kFirstIssuePrompt,
      );
      await issues
        .nth(1)
        .getByRole("button", { name: "AI 修复（复制指令）" })
        .click();
      await issues
        .nth(1)
        .getByRole("button", { name: "已复制，粘贴到对话框继续" })
        .waitFor();
      assert.equal(
        await issues.first().getByRole("button").textContent(),
        "AI 修复（复制指令）",
      );
      assert.match(
        await page.evaluate(() => navigator.clipboard.readText()),
        /\n优先级：P3\n问题：缺少索引\n/,
      );
      await issues
        .nth(1)
        .getByRole("button", { name: "AI 修复（复制指令）" })
        .waitFor();

      await page.getByRole("link", { name: "报告" }).waitFor();
      assert.deepEqual(
        await page.locator(".q-result-timeline-label").allTextContents(),
        ["立项", "上线"],
      );
      await checkContrast(page, "the result view");
      for (const [width, height] of [
        [900, 600],
        [2560, 1440],
      ]) {
        const shot = (part) =>
          join(
            process.env.SHOT_DIR ?? world.root,
            `result-view-${part}-${width}x${height}.png`,
          );
        await page
          .locator(".q-artifact-body")
          .evaluate((body) => body.scrollTo(0, 0));
        assert.deepEqual(
          await checkLayout(page, width, height, shot("top")),
          [],
          `at ${width}×${height}`,
        );
        await page
          .locator(".q-artifact-body")
          .evaluate((body) => body.scrollTo(0, body.scrollHeight));
        assert.deepEqual(
          await checkLayout(page, width, height, shot("end")),
          [],
          `at ${width}×${height}`,
        );
      }
    },
  );

  test(
    "renders hostile and oversized values as text, without running them",
    { timeout: kTestTimeoutMs },
    async () => {
      await openResult("hostile.canvas.json", kHostileDocument);
      const page = world.page;
      await page.locator(".q-result-title").waitFor();
      const hostile =
        '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';
      assert.equal(
        await page.locator(".q-result-title").textContent(),
        hostile,
      );
      assert.equal(await page.locator(".q-result-bar-row").count(), 5000);
      assert.equal(await page.locator(".q-result-line circle").count(), 2000);
      // Nothing of the values became markup: no image, script or link of theirs, and nothing ran.
      assert.equal(
        await page
          .locator(".q-result img, .q-result script, .q-result iframe")
          .count(),
        0,
      );
      assert.equal(await page.locator(".q-result a").count(), 0);
      assert.equal(
        await page.getByText("[点我](javascript:window.__pwned=3)").count(),
        1,
      );
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      // Values that are no finite numbers count as 0; the view still shows its sections.
      const pie = page.locator("[data-section='pie']");
      assert.deepEqual(
        await pie.locator(".q-result-legend-share").allTextContents(),
        ["(0%)", "(0%)", "(100%)"],
      );
      await page.screenshot({
        path: join(
          process.env.SHOT_DIR ?? world.root,
          "result-view-hostile.png",
        ),
      });
    },
  );

  test(
    "a file that is no JSON shows the failure and 重试 reads it again",
    { timeout: kTestTimeoutMs },
    async () => {
      const file = await openResult("broken.canvas.json", {});
      writeFileSync(file, "{ not json");
      await world.page.reload();
      const page = world.page;
      await page.getByText(/^结果视图加载失败：/).waitFor();
      await checkContrast(page, "the result view's failure");
      writeFileSync(file, JSON.stringify({ title: "修好了" }));
      await page.getByRole("button", { name: "重试" }).click();
      await page.getByRole("heading", { name: "修好了" }).waitFor();
    },
  );
});
