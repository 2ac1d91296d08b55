// The settings page in the real window, driven through WebKitWebDriver: the awareness tab's edit
// button of soul.md opens the Markdown editor as a window of its own on that file; text typed
// there and saved with Ctrl+S reaches the file on disk, and the settings page shows the saved
// file once the main window has the focus again. Needs an X display with a window manager
// (run.sh) and FAKE_SERVER_BINARY.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… SHOT_DIR=/tmp/shots node settings.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import { accountRoutes } from "../browser/account_script.mjs";
import { colourCount, driverUntil, kWaitMs, saveShownPage, sleep, waitUntil, withWindow } from "./window_harness.mjs";

const { By } = webdriver;
const until = driverUntil;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();
const kBuiltin = "builtin-xiaoq";

function xdotool(...args) {
  const result = spawnSync("xdotool", args.map(String), { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

// The program's visible X windows named by `pattern`.
function windowsNamed(pattern) {
  const result = spawnSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { encoding: "utf8" });
  return result.stdout.split("\n").filter((line) => line !== "");
}


describe("the settings page in the real window", { timeout: 240_000 }, () => {
  const window = withWindow(accountRoutes(), { signIn: true });

  test("soul.md's edit button opens the editor window on it; a save there reaches the disk and the page", async () => {
    const { driver } = window;
    // 设置 in the account menu, then 智能体 → 小Q → 意识.
    await (
      await driver.wait(until.elementLocated(By.css('.q-sidebar button[aria-label="设置"]')), kWaitMs)
    ).click();
    await (
      await driver.wait(
        until.elementLocated(By.xpath("//button[@role='menuitem'][normalize-space()='设置']")),
        kWaitMs,
      )
    ).click();
    await driver.wait(until.urlMatches(/\/settings$/), kWaitMs);
    await (
      await driver.wait(
        until.elementLocated(By.xpath("//nav[@aria-label='设置']//button[normalize-space()='智能体']")),
        kWaitMs,
      )
    ).click();
    await (
      await driver.wait(until.elementLocated(By.css(`.q-agent-card[data-agent-id="${kBuiltin}"]`)), kWaitMs)
    ).click();
    await (
      await driver.wait(
        until.elementLocated(By.xpath("//button[@role='tab'][normalize-space()='意识']")),
        kWaitMs,
      )
    ).click();
    const meta = () =>
      driver.executeScript(
        `return document.querySelector('[data-row="协作风格"] .q-aw-row-meta')?.textContent ?? ""`,
      );
    await driver.wait(until.elementLocated(By.css('[data-row="协作风格"] .q-aw-row-meta')), kWaitMs);
    const soul = path.join(window.home.env.QUENLOW_DATA_DIR, "agents", kBuiltin, "awareness", "soul.md");
    assert.ok(fs.existsSync(soul), "the built-in agent's soul.md exists");
    await saveShownPage(driver, path.join(shotDir, "window-settings-awareness.png"));

    await (
      await driver.wait(
        until.elementLocated(By.xpath("//*[@data-row='协作风格']//button[normalize-space()='查看']")),
        kWaitMs,
      )
    ).click();
    await waitUntil(() => windowsNamed("^Quenlow 文档编辑$").length === 1, "the editor window shows");
    const [editor] = windowsNamed("^Quenlow 文档编辑$");

    // The editor shows its page (far more colours than a blank view).
    const shot = path.join(shotDir, "window-settings-md-editor.png");
    let colours = 0;
    for (const deadline = Date.now() + kWaitMs; colours <= 100 && Date.now() < deadline;) {
      await sleep(300);
      assert.equal(spawnSync("import", ["-window", editor, shot]).status, 0);
      colours = colourCount(shot);
    }
    assert.ok(colours > 100, `the editor's window shows its page (${colours} colours)`);
    const target = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__QUENLOW__.invoke("get_md_editor_target", {}).then(done, (error) => done({ error: String(error) }));`);
    assert.deepEqual(
      { path: target.path, title: target.title, save_kind: target.save_kind, agent_id: target.agent_id },
      { path: "soul.md", title: "小Q · 协作风格", save_kind: "awareness", agent_id: kBuiltin },
    );

    // Typed and saved as a user does: into the text field, then Ctrl+S.
    const saved = "# Window style\n\n- short answers";
    xdotool("windowactivate", "--sync", editor);
    const geometry = spawnSync("xdotool", ["getwindowgeometry", "--shell", editor], {
      encoding: "utf8",
    }).stdout;
    const read = (key) => Number(new RegExp(`${key}=(\\d+)`).exec(geometry)[1]);
    xdotool(
      "mousemove",
      "--sync",
      read("X") + Math.round(read("WIDTH") / 2),
      read("Y") + Math.round(read("HEIGHT") / 2),
    );
    xdotool("click", 1);
    await sleep(300);
    xdotool("key", "--clearmodifiers", "ctrl+a");
    // xdotool types no line breaks: Return goes between the lines.
    saved.split("\n").forEach((line, i) => {
      if (i > 0) xdotool("key", "Return");
      if (line !== "") xdotool("type", "--delay", 15, "--", line);
    });
    xdotool("key", "--clearmodifiers", "ctrl+s");
    await waitUntil(() => fs.readFileSync(soul, "utf8") === saved, "soul.md holds the typed text");
    assert.equal(
      spawnSync("import", ["-window", editor, path.join(shotDir, "window-settings-md-editor-saved.png")])
        .status,
      0,
    );

    // The main window gets the focus back: its awareness tab shows the saved file.
    const [main] = windowsNamed("^Quenlow$");
    xdotool("windowactivate", "--sync", main);
    const size = `${Buffer.byteLength(saved)} B`;
    await waitUntil(async () => (await meta()).includes(size), `the page shows ${size}`);
    await saveShownPage(driver, path.join(shotDir, "window-settings-after-save.png"));
  });
});
