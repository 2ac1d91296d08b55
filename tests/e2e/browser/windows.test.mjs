// The second windows' pages in Chromium against the program: the Markdown editor loads the
// document the back end names, saves it (the save mirrored into the bound workspace), follows a
// newly opened document and refuses to put a stale text into it; the artifact viewer shows an
// HTML file in a frame that cannot reach the page or its bridge, and follows a switch.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { checkContrast } from "./contrast_check.mjs";
import { withPage } from "./harness.mjs";

const kTestTimeoutMs = 480_000;
const kAgent = "builtin-xiaoq";

const world = withPage([], { each: true });

// The page of the window `label`, once its event stream is open.
async function openWindowPage(label) {
  const events = world.page.waitForResponse(
    (response) => new URL(response.url()).pathname === "/events",
  );
  await world.page.goto(
    `${world.base}/?window=${label}#quenlow-token=${world.token}`,
  );
  await events;
}

// Waits until the editor's text field holds `text`.
async function editorHolds(text) {
  await world.page.waitForFunction(
    (expected) => document.querySelector("textarea")?.value === expected,
    text,
  );
}

const dataFile = (...parts) => join(world.root, "data", ...parts);
const read = (path) => readFileSync(path, "utf8");

describe("the Markdown editor window", () => {
  test(
    "edits and saves the document, follows a new one, and never saves into another",
    { timeout: kTestTimeoutMs },
    async () => {
      const ws = join(world.root, "ws");
      mkdirSync(ws);
      await world.invoke("set_setting", { key: "workspace_dir", value: ws });
      const soul = dataFile("agents", kAgent, "awareness", "soul.md");
      await world.invoke("open_md_editor", {
        path: "soul.md",
        title: "协作风格",
        saveKind: "awareness",
        agentId: kAgent,
      });
      await openWindowPage("md-editor");
      const page = world.page;
      const field = page.getByLabel("文档内容");
      await editorHolds(read(soul));
      assert.equal(await page.title(), "协作风格 · Quenlow");

      await field.fill("# 我的协作风格\n\n- 先给结论");
      await page.getByText("未保存").waitFor();
      await checkContrast(page, "the Markdown editor with unsaved text");
      await page.getByRole("button", { name: "预览", exact: true }).click();
      await page.getByRole("button", { name: "编辑", exact: true }).waitFor();
      await checkContrast(page, "the Markdown editor's preview");
      await page.getByRole("button", { name: "编辑", exact: true }).click();
      await field.waitFor();
      await page.keyboard.press("Control+s");
      await page.getByText("已保存").waitFor();
      assert.equal(read(soul), "# 我的协作风格\n\n- 先给结论");
      assert.equal(
        read(join(ws, ".quenlow", "agents", kAgent, "awareness", "soul.md")),
        read(soul),
      );
      await page.screenshot({
        path: join(process.env.SHOT_DIR ?? world.root, "md-editor.png"),
      });

      // Opened from the main window onto another document: nothing unsaved, so it loads at once.
      writeFileSync(dataFile("user_profile.md"), "我是用户");
      await world.invoke("open_md_editor", {
        path: "user_profile.md",
        title: "用户画像",
        saveKind: "user_profile",
      });
      await page.getByText("用户画像").waitFor();
      await editorHolds("我是用户");

      // With unsaved text the page asks first; kept, the text cannot be saved into the new target.
      await field.fill("草稿");
      await world.invoke("open_md_editor", {
        path: "soul.md",
        title: "协作风格",
        saveKind: "awareness",
        agentId: kAgent,
      });
      await page.getByRole("dialog").getByText("切换并丢弃修改").waitFor();
      await checkContrast(page, "the editor's question before a switch");
      await page.getByRole("button", { name: "取消" }).click();
      await page.keyboard.press("Control+s");
      await page
        .getByText("保存失败：编辑的文档已切换，本次修改未保存")
        .waitFor();
      await checkContrast(page, "the editor's refused save");
      assert.equal(read(dataFile("user_profile.md")), "我是用户");
      assert.equal(read(soul), "# 我的协作风格\n\n- 先给结论");
      assert.equal(await field.inputValue(), "草稿");
    },
  );
});

describe("the artifact viewer window", () => {
  test(
    "shows an HTML file in a frame cut off from the page, then follows a switch",
    { timeout: kTestTimeoutMs },
    async () => {
      const report = join(world.root, "report.html");
      writeFileSync(report, "<h1>季度报告</h1><p>第三季度</p>");
      await world.invoke("open_artifact_window", { filePath: report });
      await openWindowPage("artifact-viewer");
      const page = world.page;
      await page
        .frameLocator("iframe[title='report.html']")
        .getByRole("heading", { name: "季度报告" })
        .waitFor();
      const frame = page
        .frames()
        .find((candidate) => candidate !== page.mainFrame());
      assert.ok(frame);
      assert.equal(
        await frame.evaluate(() => typeof window.__QUENLOW__),
        "undefined",
      );
      assert.equal(
        await frame.evaluate(() => {
          try {
            return typeof window.parent.__QUENLOW__;
          } catch {
            return "blocked";
          }
        }),
        "blocked",
      );
      assert.equal(
        await page.locator("iframe").getAttribute("sandbox"),
        "allow-scripts",
      );
      await page.screenshot({
        path: join(process.env.SHOT_DIR ?? world.root, "artifact-viewer.png"),
      });

      const notes = join(world.root, "notes.md");
      writeFileSync(notes, "# 会议纪要\n\n**结论**：上线");
      await world.invoke("open_artifact_window", { filePath: notes });
      await page.getByRole("heading", { name: "会议纪要" }).waitFor();
      await checkContrast(page, "the artifact viewer of a Markdown file");
      assert.equal(
        await page.locator(".q-artifact-name").textContent(),
        "notes.md",
      );
      assert.equal(await world.invoke("get_artifact_viewer_path"), notes);
    },
  );
});
