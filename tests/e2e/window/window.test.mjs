// The real window of the program, driven through WebKitWebDriver: the page on the embedded
// front end, invokes through the page bridge, microphone capture and recording, an event
// pushed by a background thread, the Markdown editor as a second window of its own, and the end
// of the process when the window closes. Needs an X display (run.sh starts Xvfb).
//
//   QUENLOW_BINARY=/path/to/quenlow SHOT_DIR=/tmp/shots node window.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { before, describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import { until as eventually } from "../browser/until.mjs";
import { colourCount, driverUntil, hasEnded, kWaitMs, processesOf, saveShownPage, sleep, withWindow } from "./window_harness.mjs";

const { By } = webdriver;
const until = driverUntil;
const binary = process.env.QUENLOW_BINARY;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();

// `quenlow` becomes the window program beside it, keeping its process id.
function findProgramPid(dataDir) {
  const program = fs.realpathSync(path.join(path.dirname(binary), "quenlow-window"));
  return processesOf(dataDir).find((p) => p.exe === program)?.pid;
}

function xdotool(...args) {
  const result = spawnSync("xdotool", args.map(String), { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

// The program's visible X windows: the main window, and a popup menu while one shows.
function visibleWindows() {
  const result = spawnSync("xdotool", ["search", "--onlyvisible", "--class", "quenlow"], { encoding: "utf8" });
  return result.stdout.split("\n").filter((line) => line !== "");
}

// Position and size of an X window on the screen, by xwininfo.
function geometry(id) {
  const result = spawnSync("xwininfo", ["-id", id], { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(result.stdout)[1]);
  return { x: read("Absolute upper-left X"), y: read("Absolute upper-left Y"), w: read("Width"), h: read("Height") };
}

// Moves the pointer to (x, y) on the screen. xdotool's --sync waits for the pointer to leave
// where it was, which it never does when it is there already (xdotool gives up after 15 s).
function pointAt(x, y) {
  const at = Object.fromEntries(
    xdotool("getmouselocation", "--shell")
      .split("\n")
      .map((line) => line.split("=")),
  );
  if (Number(at.X) !== x || Number(at.Y) !== y) xdotool("mousemove", "--sync", x, y);
}

// Width and height of the X screen, by xwininfo.
function screenSize() {
  const result = spawnSync("xwininfo", ["-root"], { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  const read = (label) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(result.stdout)[1]);
  return { w: read("Width"), h: read("Height") };
}

const sameGeometry = (a, b) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

// Waits until the window's geometry satisfies `done`; answers the last geometry read. The wait is
// long because a loaded machine (or a sanitizer build) can take seconds to act on a gesture.
async function geometryBecomes(id, done, timeoutMs = kWaitMs) {
  let current = geometry(id);
  for (const deadline = Date.now() + timeoutMs; !done(current) && Date.now() < deadline; ) {
    await sleep(100);
    current = geometry(id);
  }
  return current;
}

// On the window `id`: a press at (x, y), a move to (x + dx, y + dy) and the release, as a hand
// would. The program hands the drag to the window manager, which follows the pointer only once
// it has taken it over: the pointer goes back and forth at half the way until the window
// follows, and only then to the end and up.
async function drag(id, x, y, dx, dy) {
  const before = geometry(id);
  const half = [x + Math.round(dx / 2), y + Math.round(dy / 2)];
  xdotool("mousemove", "--sync", x, y);
  xdotool("mousedown", 1);
  await eventually(() => {
    xdotool("mousemove", "--sync", half[0] + 1, half[1] + 1);
    xdotool("mousemove", "--sync", ...half);
    return !sameGeometry(geometry(id), before);
  }, "the window follows the drag");
  xdotool("mousemove", "--sync", x + dx, y + dy);
  xdotool("mouseup", 1);
}

// An account server on loopback that confirms every device sign-in; it records the bearer of each.
async function startAccountServer() {
  const signIns = [];
  const cors = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "GET, POST, DELETE",
    "Access-Control-Allow-Headers": "authorization, content-type",
  };
  const server = http.createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      if (req.method === "OPTIONS") {
        res.writeHead(204, cors).end();
        return;
      }
      if (req.method === "POST" && req.url === "/api/auth/device") {
        signIns.push(req.headers.authorization);
        const user = { id: "1", username: "win", email: "w@example.test", role: "user", status: "active" };
        const body = { success: true, data: { token: "t-win", refreshToken: "r-win", user } };
        res.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify(body));
        return;
      }
      res.writeHead(404, { ...cors, "Content-Type": "application/json" }).end('{"success":false}');
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, signIns, close: () => server.close() };
}

function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QUENLOW__.invoke(arguments[0], arguments[1]).then(
       (ok) => done({ ok }), (err) => done({ err: typeof err === "string" ? err : "not a string: " + String(err) }));`,
    cmd,
    args,
  );
}

describe("the real window", { timeout: 480_000 }, () => {
  const window = withWindow(null);
  let driver;
  before(() => (driver = window.driver));

  test("shows the sign-in page of the embedded front end at the configured size", async () => {
    const heading = await driver.wait(until.elementLocated(By.css("h1.q-login-heading")), kWaitMs);
    assert.equal(await heading.getText(), "Welcome to Quenlow");
    // The page opens on the origin's root; its router then shows the sign-in route.
    assert.match(await driver.getCurrentUrl(), /^quenlow-app:\/\/localhost\//);
    assert.equal(await driver.executeScript("return window.__QUENLOW__.windowLabel"), "main");
    // The pictures come from the embedded table as well.
    await driver.wait(
      () =>
        driver.executeScript(
          "return [...document.images].length > 0 && [...document.images].every((i) => i.complete && i.naturalWidth > 0)",
        ),
      kWaitMs,
    );
    const rect = await driver.manage().window().getRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 800);
    // The first paint may still be on its way: the page is there once the view shows far more
    // than a blank view's colours.
    const colours = await saveShownPage(driver, path.join(shotDir, "window-sign-in.png"));
    assert.ok(colours > 200, `the screenshot shows the page, not a blank view (${colours} colours)`);
  });

  test("the page bridge answers commands, plugin commands and refusals", async () => {
    assert.deepEqual(await invoke(driver, "set_setting", { key: "e2e_key", value: "窗口" }), { ok: null });
    assert.deepEqual(await invoke(driver, "get_setting", { key: "e2e_key" }), { ok: "窗口" });
    assert.deepEqual(await invoke(driver, "get_setting", { key: "e2e_missing" }), { ok: null });
    assert.deepEqual(await invoke(driver, "plugin:app|version"), { ok: "0.1.9" });
    assert.deepEqual(await invoke(driver, "no_such_command"), { err: "Command no_such_command not found" });
    assert.deepEqual(await invoke(driver, "plugin:dialog|message", { message: "hi" }), {
      err: "Command plugin:dialog|message not allowed by ACL",
    });
    assert.deepEqual(await invoke(driver, "plugin:shell|open", { path: "file:///etc/passwd" }), {
      err: "Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+",
    });
  });

  // A large message (a question with its images) is read off the window's main thread: a small
  // call made right after it is answered first, while the large one is still being read.
  test("a large invoke does not hold up the calls made after it", async () => {
    const order = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const order = [];
       const large = window.__QUENLOW__.invoke("get_setting", { key: "e2e_key", padding: "x".repeat(48 << 20) });
       const small = window.__QUENLOW__.invoke("get_setting", { key: "e2e_key" });
       Promise.all([large.then(() => order.push("large")), small.then(() => order.push("small"))]).then(
         () => done(order), (error) => done(["failed: " + String(error)]));`,
    );
    assert.deepEqual(order, ["small", "large"]);
  });

  // A driven window's capture requests are answered by the WebDriver session, and its
  // microphone is WebKit's stand-in: this shows the page a secure context whose capture and
  // recorder work in the real web view.
  test("the page captures the microphone and records it", async () => {
    await driver.executeScript(`
      window.__capture = { kinds: null, recorded: false, stopped: false, error: null };
      (async () => {
        const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
        window.__capture.kinds = stream.getTracks().map((track) => track.kind);
        const recorder = new MediaRecorder(stream);
        // The recorder hands its data over every 100 ms; it stops once it has delivered some.
        recorder.ondataavailable = (event) => {
          if (event.data.size === 0 || window.__capture.recorded) return;
          window.__capture.recorded = true;
          recorder.stop();
        };
        recorder.onstop = () => {
          stream.getTracks().forEach((track) => track.stop());
          window.__capture.stopped = true;
        };
        recorder.start(100);
      })().catch((error) => (window.__capture.error = String(error)));`);
    const capture = () => driver.executeScript("return window.__capture");
    const reached = async (step) => {
      const seen = await capture();
      return seen.error !== null || seen[step];
    };
    // The microphone opens, then the recorder delivers data and stops.
    await driver.wait(() => reached("kinds"), kWaitMs);
    await driver.wait(() => reached("stopped"), kWaitMs);
    const { kinds, recorded, error } = await capture();
    const secure = await driver.executeScript("return window.isSecureContext");
    assert.deepEqual({ secure, kinds, recorded, error }, { secure: true, kinds: ["audio"], recorded: true, error: null });
  });

  test("a click on the sign-in button goes through the shell plugin and shows its failure", async () => {
    // The test's desktop has no browser, so the page reports that it could not open one.
    await driver.findElement(By.css("button.q-login-button")).click();
    const alert = await driver.wait(until.elementLocated(By.css(".q-login-error")), kWaitMs);
    assert.equal(await alert.getText(), "无法打开浏览器，请手动访问官网登录");
  });

  test("an event pushed from a background thread reaches the page", async () => {
    await driver.executeScript(
      `window.__e2eLinks = [];
       window.__QUENLOW__.listen("deep-link://new-url", (payload) => window.__e2eLinks.push(payload));`,
    );
    // A second start hands its link to the running instance, whose socket thread emits it.
    const { WEBKIT_INSPECTOR_SERVER, ...env } = window.home.env;
    const second = spawnSync(binary, ["quenlow://e2e/event"], { env, timeout: kWaitMs });
    assert.equal(second.status, 0, String(second.stderr));
    await driver.wait(async () => (await driver.executeScript("return window.__e2eLinks.length")) > 0, kWaitMs);
    assert.deepEqual(await driver.executeScript("return window.__e2eLinks"), [["quenlow://e2e/event"]]);
  });

  test("the frameless window resizes from its edges and corners", async () => {
    const [id] = visibleWindows();
    const start = geometry(id);
    // The right edge, 100 px outwards.
    await drag(id, start.x + start.w - 2, start.y + 300, 100, 0);
    let now = await geometryBecomes(id, (g) => g.w === start.w + 100);
    assert.deepEqual(now, { ...start, w: start.w + 100 });
    // The bottom-left corner, 40 px left and 60 px down: the left edge and the bottom move.
    await drag(id, now.x + 1, now.y + now.h - 2, -40, 60);
    const before = now;
    now = await geometryBecomes(id, (g) => g.h === before.h + 60 && g.w === before.w + 40);
    assert.deepEqual(now, { x: before.x - 40, y: before.y, w: before.w + 40, h: before.h + 60 });
    // Back to the configured size, from the bottom-right corner.
    await drag(id, now.x + now.w - 2, now.y + now.h - 2, start.w - now.w, start.h - now.h);
    now = await geometryBecomes(id, (g) => g.w === start.w && g.h === start.h);
    assert.equal(now.w, start.w);
    assert.equal(now.h, start.h);
  });

  test("a drag on the title bar moves the window, a double click toggles maximise every time", async () => {
    const [id] = visibleWindows();
    const start = geometry(id);
    // An empty spot of the sign-in page's title bar.
    await drag(id, start.x + 400, start.y + 18, 60, 40);
    const moved = await geometryBecomes(id, (g) => g.x === start.x + 60 && g.y === start.y + 40);
    assert.deepEqual(moved, { ...start, x: start.x + 60, y: start.y + 40 });

    const screen = screenSize();
    // The click counts of the presses the page sees (a press with count 2 is a double click), and
    // when the last one came (the drag's, for the first pair).
    await driver.executeScript(
      `window.__e2ePresses = [];
       window.__e2eLastPress = performance.now();
       addEventListener("mousedown", (e) => {
         window.__e2ePresses.push(e.detail);
         window.__e2eLastPress = performance.now();
       }, true);`,
    );
    const presses = () => driver.executeScript("return window.__e2ePresses.slice()");
    // A pair joins no press before it once twice the display's double-click time (GTK's 400 ms)
    // has passed since that press: GDK makes a press within that time of a double click's first
    // press a triple click.
    const pastDoubleClickTime = () =>
      driver.wait(
        () => driver.executeScript("return performance.now() - window.__e2eLastPress > 900"),
        kWaitMs,
        "twice the double-click time since the last press",
      );
    let expectMaximised = true;
    for (let round = 0; round < 4; round++, expectMaximised = !expectMaximised) {
      // Each pair makes a double click of its own. On a busy machine the second click may reach
      // the display too late to count as one: the page then sees two single presses, nothing
      // toggles, and the pair is sent again.
      for (let attempt = 0; ; attempt++) {
        await pastDoubleClickTime();
        const before = (await presses()).length;
        const g = geometry(id);
        pointAt(g.x + 400, g.y + 18);
        xdotool("click", "--repeat", 2, "--delay", 40, 1);
        await driver.wait(async () => (await presses()).length >= before + 2, kWaitMs, "the two presses");
        if ((await presses())[before + 1] === 2) break;
        assert.ok(attempt < 4, `double click ${round + 1}: the display never joined the two clicks`);
      }
      const now = await geometryBecomes(id, (n) =>
        expectMaximised ? n.w === screen.w && n.h === screen.h : n.w === moved.w && n.h === moved.h,
      );
      if (expectMaximised) assert.deepEqual(now, { x: 0, y: 0, ...screen }, `double click ${round + 1}`);
      else assert.deepEqual(now, moved, `double click ${round + 1}`);
    }
  });

  test("the page shows no browser menu; a text field keeps its editing menu", async () => {
    const [id] = visibleWindows();
    const g = geometry(id);
    assert.equal(visibleWindows().length, 1);
    // Right-click on the page's card: no menu appears. The page sees the click's contextmenu
    // event before the web view asks the program for a menu, and the program answers that ask
    // before a later invoke of the page.
    await driver.executeScript(
      `window.__e2eMenus = 0;
       addEventListener("contextmenu", () => window.__e2eMenus++);`,
    );
    const heading = await driver.findElement(By.css("h1.q-login-heading"));
    const spot = await heading.getRect();
    xdotool("mousemove", "--sync", g.x + Math.round(spot.x + spot.width / 2), g.y + Math.round(spot.y + 5));
    xdotool("click", 3);
    await driver.wait(() => driver.executeScript("return window.__e2eMenus === 1"), kWaitMs);
    assert.deepEqual(await invoke(driver, "plugin:app|version"), { ok: "0.1.9" });
    assert.equal(visibleWindows().length, 1, "no menu over the page");

    // A text field keeps cut, copy and paste: its menu shows.
    await driver.executeScript(
      `const field = document.createElement("input");
       field.id = "e2e-field";
       field.value = "文本";
       field.style = "position:fixed;left:200px;top:200px;width:200px;height:30px;z-index:9";
       document.body.appendChild(field);`,
    );
    xdotool("mousemove", "--sync", g.x + 300, g.y + 215);
    xdotool("click", 3);
    await eventually(() => visibleWindows().length === 2, "the text field's menu shows");
    xdotool("key", "Escape");
    await eventually(() => visibleWindows().length === 1, "the menu closes");
    await driver.executeScript('document.getElementById("e2e-field").remove();');
  });

  test("a link is handled once: after the session ends, the sign-in page does not revive it", async () => {
    const server = await startAccountServer();
    try {
      await driver.executeScript("localStorage.setItem('quenlow_server_url', arguments[0])", server.base);
      // A later start hands the link over; no sign-in was started from this window, so it asks.
      const { WEBKIT_INSPECTOR_SERVER, ...env } = window.home.env;
      const second = spawnSync(binary, ["quenlow://auth?token=t-link"], { env, timeout: kWaitMs });
      assert.equal(second.status, 0, String(second.stderr));
      const confirm = await driver.wait(until.elementLocated(By.css(".q-login-confirm .q-login-button")), kWaitMs);
      assert.match(await driver.findElement(By.css(".q-login-confirm")).getText(), /win（w@example\.test）/);
      await confirm.click();
      await driver.wait(until.urlMatches(/\/app$/), kWaitMs);

      // The session ends; the sign-in page comes back and asks the back end for its link again.
      await driver.executeScript("window.dispatchEvent(new Event('quenlow:session-expired'))");
      await driver.wait(until.urlMatches(/\/login$/), kWaitMs);
      await driver.navigate().refresh();
      await driver.wait(until.elementLocated(By.css("button.q-login-button")), kWaitMs);
      // A later link is handled up to its confirmation: a link the new page revived would have
      // come before it and sent its device sign-in first.
      const later = spawnSync(binary, ["quenlow://auth?token=t-later"], { env, timeout: kWaitMs });
      assert.equal(later.status, 0, String(later.stderr));
      await driver.wait(until.elementLocated(By.css(".q-login-confirm")), kWaitMs);
      assert.deepEqual(server.signIns, ["Bearer t-link", "Bearer t-later"]);
      assert.deepEqual(await invoke(driver, "plugin:deep-link|get_current"), { ok: null });
      await driver.findElement(By.css(".q-login-confirm .q-login-cancel")).click();
      await driver.wait(async () => (await driver.findElements(By.css(".q-login-confirm"))).length === 0, kWaitMs);
      assert.match(await driver.getCurrentUrl(), /\/login$/);
      assert.equal(await driver.executeScript("return localStorage.getItem('auth_token')"), null);
    } finally {
      server.close();
    }
  });

  test("the Markdown editor opens as one second window on its document and closes from its own button", async () => {
    fs.writeFileSync(path.join(window.home.env.QUENLOW_DATA_DIR, "user_profile.md"), "# 我的画像\n\n- 喜欢简洁的回答");
    const args = { path: "user_profile.md", title: "用户画像", saveKind: "user_profile" };
    assert.deepEqual(await invoke(driver, "open_md_editor", args), { ok: null });
    const editors = () =>
      spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Quenlow 文档编辑$"], { encoding: "utf8" })
        .stdout.split("\n")
        .filter((line) => line !== "");
    await eventually(() => editors().length > 0, "the editor's window shows");
    assert.equal(editors().length, 1);
    const [id] = editors();
    const shape = await geometryBecomes(id, (g) => g.w === 920 && g.h === 680);
    assert.deepEqual([shape.w, shape.h], [920, 680]);

    // The page inside shows the document: a screenshot of the X window with far more colours
    // than a blank view, which has one or two (the short document itself draws about 200).
    const shot = path.join(shotDir, "window-md-editor.png");
    let colours = 0;
    for (const deadline = Date.now() + kWaitMs; colours <= 100 && Date.now() < deadline; ) {
      await sleep(300);
      assert.equal(spawnSync("import", ["-window", id, shot]).status, 0);
      colours = colourCount(shot);
    }
    assert.ok(colours > 100, `the editor's window shows its page (${colours} colours)`);
    assert.deepEqual(await invoke(driver, "read_md_editor_content"), { ok: "# 我的画像\n\n- 喜欢简洁的回答" });

    // A second open switches the same window: a window it made would show by the time the
    // program answers the next invoke.
    assert.deepEqual(await invoke(driver, "open_md_editor", args), { ok: null });
    assert.deepEqual(await invoke(driver, "read_md_editor_content"), { ok: "# 我的画像\n\n- 喜欢简洁的回答" });
    assert.deepEqual(editors(), [id]);

    // Its close button (right end of the header) asks the page, which has nothing unsaved.
    const at = geometry(id);
    xdotool("mousemove", "--sync", at.x + at.w - 22, at.y + 22);
    xdotool("click", 1);
    await eventually(() => editors().length === 0, "the editor's window closes");
    assert.equal(await driver.executeScript("return window.__QUENLOW__.windowLabel"), "main");
  });

  test("closing the window from its title bar ends the process", async () => {
    const pid = findProgramPid(window.home.env.QUENLOW_DATA_DIR);
    assert.ok(pid, "the program runs");
    const close = await driver.findElement(By.css("button.q-window-button.is-close"));
    try {
      await close.click();
    } catch (error) {
      // The browsing context may end before the driver answers the click.
      if (!(error instanceof webdriver.error.WebDriverError)) throw error;
    }
    await eventually(() => hasEnded(pid), "the process ends after its last window closed");
  });
});
