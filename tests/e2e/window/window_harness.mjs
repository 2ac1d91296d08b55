// What the real-window tests stand on: a home of their own, a WebKitWebDriver session that
// starts the program, the processes that carry the test's data folder, and the scripted
// account-server fake; a suite sets them up with one call, withWindow(). Everything started here
// is ended by its process id.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before } from "node:test";

import webdriver from "selenium-webdriver";
import webdriverHttp from "selenium-webdriver/http/index.js";

import { startFakeServer } from "../browser/fake_server.mjs";
import {
  describeRequests,
  explainFailures,
  gathered,
  logTail,
  printReport,
  shotName,
} from "../browser/failure_report.mjs";
import { kKeyboardFocus } from "../browser/focus_check.mjs";
import { kWaitMs, until } from "../browser/until.mjs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The window tests wait as the browser suites do (selenium has an `until` of its own).
export { kWaitMs, startFakeServer, until as waitUntil };

// Selenium's conditions, with a search that outlasts the page changing under it: WebKitWebDriver
// ends a search with a stale-element error when a node it matched leaves the page before it
// hands the node back. No element of ours went stale there; the next search sees the page as it
// stands. An element the test holds still goes stale as before.
export const driverUntil = { ...webdriver.until, elementLocated };

function elementLocated(locator) {
  return new webdriver.WebElementCondition(`for element to be located ${locator}`, async (driver) => {
    try {
      return (await driver.findElements(locator))[0];
    } catch (error) {
      if (error instanceof webdriver.error.StaleElementReferenceError) return undefined;
      throw error;
    }
  });
}

const kTcpListen = "0A"; // a listening socket's state in /proc/net/tcp

// The TCP port the process `pid` listens on, or null while it listens on none: its sockets
// (/proc/PID/fd) among the listening ones of /proc/net/tcp. A server started on port 0 takes a
// free port itself; this reads back which.
export function listeningPort(pid) {
  const sockets = new Set();
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    try {
      const socket = /^socket:\[(\d+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (socket) sockets.add(socket[1]);
    } catch {
      // closed meanwhile
    }
  }
  for (const line of fs.readFileSync("/proc/net/tcp", "utf8").split("\n").slice(1)) {
    const [, local, , state, , , , , , inode] = line.trim().split(/\s+/);
    if (state === kTcpListen && sockets.has(inode)) return parseInt(local.split(":")[1], 16);
  }
  return null;
}

// Starts WebKitWebDriver on a port it takes itself; answers the process, its port and the
// lines it has written so far to its output and to its error output (each passed on as it comes).
export async function startDriver(env) {
  const driverProcess = spawn("WebKitWebDriver", ["--port=0"], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  let errors = "";
  driverProcess.stdout.setEncoding("utf8").on("data", (text) => {
    process.stdout.write(text);
    output += text;
  });
  driverProcess.stderr.setEncoding("utf8").on("data", (text) => {
    process.stderr.write(text);
    errors += text;
  });
  const logLines = () => output.split("\n");
  const errorLines = () => errors.split("\n");
  let port = null;
  await until(() => {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver ended (${driverProcess.exitCode})`);
    port = listeningPort(driverProcess.pid);
    return port !== null;
  }, "WebKitWebDriver listens");
  return { driverProcess, port, logLines, errorLines };
}

// A home of its own: data, runtime and configuration folders, and a data path that holds the
// desktop's MIME and schema data but no applications, so no link leaves the test.
export function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quenlow-window-"));
  const dir = (name) => {
    const full = path.join(root, name);
    fs.mkdirSync(full, { recursive: true, mode: 0o700 });
    return full;
  };
  const share = dir("share");
  for (const name of ["mime", "glib-2.0", "icons", "fonts"]) {
    if (fs.existsSync(`/usr/share/${name}`))
      fs.symlinkSync(`/usr/share/${name}`, path.join(share, name));
  }
  return {
    root,
    env: {
      ...process.env,
      QUENLOW_DATA_DIR: dir("data"),
      XDG_RUNTIME_DIR: dir("run"),
      XDG_CONFIG_HOME: dir("config"),
      XDG_CACHE_HOME: dir("cache"),
      XDG_DATA_HOME: dir("local-share"),
      XDG_DATA_DIRS: share,
      XDG_CONFIG_DIRS: dir("etc-xdg"),
    },
  };
}

// The processes that carry our data folder in their environment: the program the driver
// started and the web processes it started in turn.
export function processesOf(dataDir) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const environ = fs
        .readFileSync(`/proc/${entry}/environ`, "latin1")
        .split("\0");
      if (!environ.includes(`QUENLOW_DATA_DIR=${dataDir}`)) continue;
      found.push({
        pid: Number(entry),
        exe: fs.readlinkSync(`/proc/${entry}/exe`),
      });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

export function hasEnded(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

// Waits for every process of the test's own to end, ending by id those that stay.
export async function endProcessesOf(dataDir) {
  const deadline = Date.now() + 5_000;
  let left = processesOf(dataDir).filter((p) => !hasEnded(p.pid));
  while (left.length && Date.now() < deadline) {
    await sleep(100);
    left = left.filter((p) => !hasEnded(p.pid));
  }
  for (const { pid } of left) process.kill(pid, "SIGKILL");
}

// Distinct colours of a PNG, by ImageMagick.
export function colourCount(file) {
  const result = spawnSync("convert", [file, "-format", "%k", "info:"], {
    encoding: "utf8",
  });
  assert.equal(result.status, 0, result.stderr);
  return Number(result.stdout.trim());
}

// Saves screenshots as `file` until one shows the page rather than a blank view (far more
// colours than a blank view has); answers the colour count of the last one.
export async function saveShownPage(driver, file, timeoutMs = kWaitMs) {
  let colours = 0;
  for (
    const deadline = Date.now() + timeoutMs;
    colours <= 200 && Date.now() < deadline;
  ) {
    fs.writeFileSync(file, await driver.takeScreenshot(), "base64");
    colours = colourCount(file);
    if (colours <= 200) await sleep(200);
  }
  return colours;
}

// A WebKitWebDriver whose session starts `binary` in `home`. The program's log (on standard
// output, through the driver's) and its error output, with the page's console, are passed on as
// they come and kept: `logLines()` and `errorLines()` answer the lines so far.
export async function openWindow(binary, home) {
  const { driverProcess, port, logLines, errorLines } = await startDriver(home.env);
  const executor = new webdriverHttp.Executor(
    new webdriverHttp.HttpClient(`http://127.0.0.1:${port}`),
  );
  const capabilities = new webdriver.Capabilities({
    "webkitgtk:browserOptions": { binary, args: ["--automation"] },
  });
  const driver = await webdriver.WebDriver.createSession(
    executor,
    capabilities,
  );
  await driver.manage().setTimeouts({ script: kWaitMs });
  return { driver, driverProcess, logLines, errorLines };
}

// Ends the session, the driver and every process of `home`, and removes the home.
export async function closeWindow({ driver, driverProcess } = {}, home) {
  try {
    await driver?.quit();
  } catch {
    // the window may already be gone
  }
  if (driverProcess && driverProcess.exitCode === null) {
    process.kill(driverProcess.pid, "SIGTERM");
    await new Promise((resolve) => driverProcess.once("exit", resolve));
  }
  if (home) {
    await endProcessesOf(home.env.QUENLOW_DATA_DIR);
    fs.rmSync(home.root, { recursive: true, force: true });
  }
}

// A command through the page's own bridge in the window: { ok } or { err }.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QUENLOW__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err: String(err) }));`,
    cmd,
    args,
  );
}

// Hands `link` to the running program as a later start of it does.
export function handOver(binary, home, link) {
  const { WEBKIT_INSPECTOR_SERVER, ...env } = home.env;
  const later = spawnSync(binary, [link], { env, timeout: kWaitMs });
  assert.equal(later.status, 0, String(later.stderr));
}

// Signs in through the return link against the fake at `serverBase`, as a user whose browser
// comes back from the sign-in page does, and waits for the workbench.
export async function signIn(driver, binary, home, serverBase) {
  const { By } = webdriver;
  const until = driverUntil;
  await driver.wait(
    until.elementLocated(By.css("button.q-login-button")),
    kWaitMs,
  );
  await driver.executeScript(
    "localStorage.setItem('quenlow_server_url', arguments[0])",
    serverBase,
  );
  handOver(
    binary,
    home,
    "quenlow://auth?token=t-0&refreshToken=r-0&username=tester",
  );
  const confirm = await driver.wait(
    until.elementLocated(By.css(".q-login-confirm .q-login-button")),
    kWaitMs,
  );
  await confirm.click();
  await driver.wait(until.urlMatches(/\/app$/), kWaitMs);
}

// Where a failure's screenshot goes: beside the suites' own (SHOT_DIR, which run.sh sets).
const kShotDir = process.env.SHOT_DIR ?? os.tmpdir();

// WebKit's lines for the page's console ("CONSOLE ERROR …"), which a driven window writes to its
// error output.
const kConsoleLine = /^CONSOLE /;

// Prints what the suite's window saw up to the failure of `what`: the fake's record, the page's
// console, the program's log and error output, and a screenshot of the window, saved beside the
// others.
async function explainWindow(window, what) {
  const { driver, server, logLines, errorLines } = window;
  const shot = path.join(kShotDir, shotName("window", what));
  const screenshot = driver
    ? await gathered(async () => {
        fs.writeFileSync(shot, await driver.takeScreenshot(), "base64");
        return shot;
      })
    : "(no window)";
  const record = server ? await gathered(() => server.requests()) : "(no fake started)";
  const errors = errorLines?.() ?? [];
  printReport(what, [
    ["the fake account server received", describeRequests(record)],
    ["the page's console (the last messages)", logTail(errors.filter((line) => kConsoleLine.test(line)))],
    ["the program's log (its last lines)", logTail(logLines?.() ?? [])],
    ["the program's error output (its last lines)", logTail(errors.filter((line) => !kConsoleLine.test(line)))],
    ["the window at that moment", screenshot],
  ]);
}

// One suite's real window, made before its tests and ended after them: a home of its own with
// `env` over its environment, the scripted fake serving `routes` (none when null), and a
// WebKitWebDriver session of `binary` (the build's program unless given), signed in through the
// return link when `signIn`. `routes`, `env` and `binary` may be functions of the home, called
// once its folders exist. Answers the suite's window: home, server, driver and logLines() once
// set up. A test that fails (or a set-up that does) prints what the window saw.
export function withWindow(routes, { env = {}, binary, signIn: signedIn = false } = {}) {
  const resolve = async (value, home) => (typeof value === "function" ? value(home) : value);
  const window = {};
  explainFailures((what) => explainWindow(window, what));
  before(async () => {
    assert.ok(process.env.QUENLOW_BINARY, "QUENLOW_BINARY names the program");
    const home = makeHome();
    window.home = home;
    Object.assign(home.env, await resolve(env, home));
    if (routes !== null) window.server = await startFakeServer(home.root, await resolve(routes, home));
    const program = (await resolve(binary, home)) ?? process.env.QUENLOW_BINARY;
    Object.assign(window, await openWindow(program, home));
    if (signedIn) await signIn(window.driver, program, home, window.server.base);
  });
  after(async () => {
    await closeWindow(window, window.home);
    await window.server?.stop();
  });
  return window;
}

// Opens the dialog `dialogBy` finds from `opener` (an element) as a keyboard does (the focus on
// it, then Enter, then `open()` when given: the steps from a panel to the dialog), checks that the
// focus comes inside and stays there, with the keyboard's mark, through 40 Tabs and as many
// Shift+Tabs, then closes it with Escape and checks that the focus is back on `back` (the opener
// unless given). Answers the dialog's element, gone by then; `name` names the dialog in a failure.
export async function walkDialog(driver, name, opener, dialogBy, { open = async () => {}, back = opener } = {}) {
  const { Key } = webdriver;
  await driver.executeScript("arguments[0].focus()", opener);
  await driver.actions().sendKeys(Key.ENTER).perform();
  await open();
  const dialog = await driver.wait(driverUntil.elementLocated(dialogBy), kWaitMs);
  const inside = () => driver.executeScript("return arguments[0].contains(document.activeElement)", dialog);
  await driver.wait(inside, kWaitMs, `${name}: the focus comes inside`);
  for (const shift of [false, true]) {
    for (let i = 0; i < 40; i++) {
      const keys = driver.actions();
      if (shift) keys.keyDown(Key.SHIFT);
      keys.sendKeys(Key.TAB);
      if (shift) keys.keyUp(Key.SHIFT);
      await keys.perform();
      const key = `${shift ? "Shift+Tab" : "Tab"} ${i + 1}`;
      assert.ok(await inside(), `${name}: ${key} left the dialog`);
      const [marked, what] = await driver.executeScript(
        `const e = document.activeElement;
         return [e.matches(arguments[0]), e.outerHTML.slice(0, 120)];`,
        kKeyboardFocus,
      );
      assert.ok(marked, `${name}: after ${key} ${what} shows no keyboard mark`);
    }
  }
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await driver.wait(driverUntil.stalenessOf(dialog), kWaitMs, `${name}: Escape closes it`);
  const isBack = await driver.executeScript("return arguments[0] === document.activeElement", back);
  assert.ok(isBack, `${name}: after Escape the focus is back on its opener`);
  return dialog;
}
