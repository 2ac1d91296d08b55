// The skills page in Chromium against the program: its title, lead line, the 全部 / 已安装
// filter whose highlight follows a click while the empty text stays, and the layout check at
// 900×600 and 2560×1440 (screenshots saved).
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { accountRoutes } from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";

const kTestTimeoutMs = 180_000;

describe("the skills page in the browser", { timeout: kTestTimeoutMs }, () => {
  const world = withPage(accountRoutes(), { signIn: true });

  test("the filter moves the highlight, the empty text stays, the layout holds", async () => {
    // The route as the router meets it from a link: a history entry and its popstate.
    await world.page.evaluate(() => {
      history.pushState({}, "", "/skills");
      window.dispatchEvent(new PopStateEvent("popstate"));
    });
    await world.page.getByRole("heading", { name: "技能市场" }).waitFor();
    await world.page.getByText("安装技能扩展 AI 的能力边界。").waitFor();
    const filter = (label) => world.page.getByRole("group", { name: "筛选" }).getByRole("button", { name: label });
    for (const [label, other] of [
      ["已安装", "全部"],
      ["全部", "已安装"],
    ]) {
      await filter(label).click();
      assert.equal(await filter(label).getAttribute("aria-pressed"), "true");
      assert.equal(await filter(other).getAttribute("aria-pressed"), "false");
      await world.page.getByText("暂无可用技能").waitFor();
    }
    await checkContrast(world.page, "the skills page");
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const file = join(kShotDir, `browser-skills-${width}x${height}.png`);
      assert.deepEqual(await checkLayout(world.page, width, height, file), [], `at ${width}×${height}`);
    }
  });
});
