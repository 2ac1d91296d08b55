// The skills page in Chromium against the program: its title, lead line, the 全部 / 已安装
// filter whose highlight follows a click while the empty text stays, and the layout check at
// 900×600 and 2560×1440 (screenshots saved).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { accountRoutes } from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { World, startFakeServer, stopFakeServer } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";
import { kWaitMs } from "./until.mjs";

const kTestTimeoutMs = 180_000;
const kWait = { timeout: kWaitMs };
const shotDir = process.env.SHOT_DIR ?? join(tmpdir(), "quenlow-browser-shots");

describe("the skills page in the browser", { timeout: kTestTimeoutMs }, () => {
  let world;
  let server;
  let page;

  before(async () => {
    mkdirSync(shotDir, { recursive: true });
    world = await World.create();
    server = await startFakeServer(world.root, accountRoutes());
    await world.startProgram();
    page = await world.openBrowser(server.base);
    await page.setViewportSize({ width: 1280, height: 800 });
    await world.signIn();
  });

  after(async () => {
    await world?.close();
    await stopFakeServer(server);
  });

  test("the filter moves the highlight, the empty text stays, the layout holds", async () => {
    // The route as the router meets it from a link: a history entry and its popstate.
    await page.evaluate(() => {
      history.pushState({}, "", "/skills");
      window.dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.getByRole("heading", { name: "技能市场" }).waitFor(kWait);
    await page.getByText("安装技能扩展 AI 的能力边界。").waitFor(kWait);
    const filter = (label) => page.getByRole("group", { name: "筛选" }).getByRole("button", { name: label });
    for (const [label, other] of [
      ["已安装", "全部"],
      ["全部", "已安装"],
    ]) {
      await filter(label).click();
      assert.equal(await filter(label).getAttribute("aria-pressed"), "true");
      assert.equal(await filter(other).getAttribute("aria-pressed"), "false");
      await page.getByText("暂无可用技能").waitFor(kWait);
    }
    await checkContrast(page, "the skills page");
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const file = join(shotDir, `browser-skills-${width}x${height}.png`);
      assert.deepEqual(await checkLayout(page, width, height, file), [], `at ${width}×${height}`);
    }
  });
});
