// The update panel in the real window, driven through WebKitWebDriver, on the program installed
// with `cmake --install`: the signed-in account server (the scripted fake) names 0.2.0, a newer
// copy of the installed folder signed with the tests' key. The title bar's check shows it
// ("发现新版本 v0.2.0", the notes, the button's dot); "更新" shows the download's progress while the
// package's second half is held back; once it arrives the folder holds the new package's files
// and the same process runs the installed program again, now 0.2.0. Screenshots at 900×600 (the
// window's smallest size). Needs an X display with a window manager (run.sh) and
// FAKE_SERVER_BINARY.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… SHOT_DIR=/tmp/shots node update.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import { accountRoutes } from "../browser/account_script.mjs";
import { settleWindow } from "../browser/layout_check.mjs";
import {
  appLatestRoute,
  installProgram,
  makePackage,
  startPackageServer,
} from "../browser/update_package.mjs";
import { driverUntil, kWaitMs, processesOf, saveShownPage, waitUntil, withWindow } from "./window_harness.mjs";

const { By } = webdriver;
const until = driverUntil;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();
const kNotes = "更快的启动";

// A screenshot once the page has painted what it now holds (two animation frames on).
async function shot(driver, name) {
  await driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));",
  );
  await saveShownPage(driver, path.join(shotDir, `window-update-${name}-900x600.png`));
}


describe("the update panel in the real window", { timeout: 300_000 }, () => {
  let packages;
  let installed;
  const served = {};
  const window = withWindow(
    async (home) => {
      installed = installProgram(home.root);
      const good = makePackage(home.root, installed, "0.2.0");
      served.bytes = good.bytes;
      packages = await startPackageServer(served);
      return [appLatestRoute("0.2.0", kNotes, packages.url, good.signature), ...accountRoutes()];
    },
    { binary: () => path.join(installed, "bin", "quenlow"), signIn: true },
  );
  after(() => packages?.server.close());

  test("the panel finds v0.2.0, downloads it with progress, and the program restarts on it", async () => {
    const { driver } = window;
    const program = path.join(installed, "bin", "quenlow");
    await settleWindow(driver, 900, 600);

    // The title bar's own check found the update: its button carries the dot.
    await driver.wait(until.elementLocated(By.css(".q-titlebar .q-titlebar-dot")), kWaitMs);
    await (await driver.findElement(By.css('.q-titlebar button[title="检查更新"]'))).click();
    const found = await driver.wait(until.elementLocated(By.css(".q-update-found-line span")), kWaitMs);
    assert.equal(await found.getText(), "发现新版本 v0.2.0");
    assert.equal(await (await driver.findElement(By.css(".q-update-notes"))).getText(), kNotes);
    assert.equal(await (await driver.findElement(By.css(".q-update-version"))).getText(), "v0.1.9");
    await shot(driver, "found");

    // The second half waits until the page has shown the first half's share.
    let releaseRest;
    served.rest = new Promise((done) => (releaseRest = done));
    const [running] = processesOf(window.home.env.QUENLOW_DATA_DIR).filter(({ exe }) =>
      exe.endsWith("/quenlow-window"),
    );
    assert.ok(running, "the window program runs");
    await (await driver.findElement(By.css(".q-update-wide.q-button-primary"))).click();
    const progress = await driver.wait(
      until.elementLocated(By.xpath("//*[contains(@class,'q-update-progress')]/span[contains(., '%')]")),
      kWaitMs,
    );
    assert.match(await progress.getText(), /^正在下载更新 ([1-9]|[1-9][0-9])%$/);
    await shot(driver, "downloading");
    releaseRest();

    // The folder holds the new package's files, and the same process becomes the program now
    // installed there.
    const release = path.join(installed, "share/quenlow/release.txt");
    await waitUntil(() => fs.existsSync(release), "the update is installed");
    assert.equal(fs.readFileSync(release, "utf8"), "0.2.0\n");
    const installedWindow = path.join(installed, "bin", "quenlow-window");
    await waitUntil(() => {
      try {
        return fs.statSync(`/proc/${running.pid}/exe`).ino === fs.statSync(installedWindow).ino;
      } catch {
        return false;
      }
    }, "the process runs the installed update");
    assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }), "quenlow 0.2.0\n");
    assert.deepEqual(fs.readdirSync(path.dirname(installed)), ["quenlow"]);
  });
});
