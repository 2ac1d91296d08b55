// Window benchmarks, on an X display of their own
// (tests/e2e/window/with_xvfb.sh -- node bench/window_bench.mjs build):
//   start-up: process start to the page's first invoke answered, the program against the least
//             WebKitGTK program that loads the same page (bench_window_baseline), in pairs A B
//             A B; the medians and the median of the pairs' ratios (goal at most 1.1)
//   events:   events per second delivered through the bridge to listeners in the real page
//             (bench_window_echo_host driven by WebKitWebDriver; target at least 2000/s)
//   a long chat: the program signed in against the scripted fake (FAKE_SERVER_BINARY, else the
//             build's) opens the chats of bench/long_chat.mjs, the long one (A, 2 000 messages)
//             and in turn the short one (B) and the one of the long chat's last 50 messages (C),
//             A B A C, timed inside the page from the click to the frame that paints the last
//             message (goal: within 300 ms)
// Names after the build folder (startup, events, long-chat) run only those parts.
// Every process it starts is ended by its id.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { accountRoutes } from "../tests/e2e/browser/account_script.mjs";
import {
  closeWindow,
  makeHome,
  openWindow,
  signIn,
  startDriver,
  startFakeServer,
} from "../tests/e2e/window/window_harness.mjs";
import { fillChats, kEmptyTitle, makeSchema, openingInPage, timePairs } from "./long_chat.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? path.join(here, "..", "build"));
const require = createRequire(path.join(here, "..", "tests", "e2e", "window", "package.json"));
const webdriver = require("selenium-webdriver");
const http = require("selenium-webdriver/http");

const kPairs = 7;
const kEvents = 20_000;
const kMarker = "first page invoke answered";

function home() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quenlow-bench-"));
  for (const name of ["data", "run"]) fs.mkdirSync(path.join(root, name), { mode: 0o700 });
  return {
    root,
    env: { ...process.env, QUENLOW_DATA_DIR: path.join(root, "data"), XDG_RUNTIME_DIR: path.join(root, "run") },
  };
}

// Milliseconds from spawning `binary` to the marker line on its output; the process is ended.
function timeToFirstAnswer(binary, env) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
    let seen = "";
    let elapsed;
    const look = (chunk) => {
      seen += chunk;
      if (elapsed === undefined && seen.includes(kMarker)) {
        elapsed = performance.now() - start;
        child.kill("SIGTERM");
      }
      if (seen.length > 1 << 16) seen = seen.slice(-1024);
    };
    child.stdout.on("data", look);
    child.stderr.on("data", look);
    const timer = setTimeout(() => child.kill("SIGKILL"), 60_000);
    child.once("exit", () => {
      clearTimeout(timer);
      if (elapsed === undefined) reject(new Error(`${binary} never answered an invoke`));
      else resolve(elapsed);
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function startup() {
  const program = path.join(build, "src", "quenlow");
  const baseline = path.join(build, "bench", "bench_window_baseline");
  const h = home();
  try {
    await timeToFirstAnswer(program, h.env); // creates the database once
    await timeToFirstAnswer(baseline, h.env);
    const ours = [];
    const least = [];
    const ratios = [];
    for (let i = 0; i < kPairs; ++i) {
      ours.push(await timeToFirstAnswer(program, h.env));
      least.push(await timeToFirstAnswer(baseline, h.env));
      ratios.push(ours.at(-1) / least.at(-1));
    }
    console.log(
      `start-up to first invoke answered, ${kPairs} pairs A B: quenlow ${median(ours).toFixed(0)} ms, ` +
        `minimal WebKitGTK ${median(least).toFixed(0)} ms; ratio of the pairs median ` +
        `${median(ratios).toFixed(2)} (goal <= 1.1)`,
    );
  } finally {
    fs.rmSync(h.root, { recursive: true, force: true });
  }
}

async function events() {
  const h = home();
  const { driverProcess, port } = await startDriver(h.env);
  let driver;
  try {
    const executor = new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`));
    driver = await webdriver.WebDriver.createSession(
      executor,
      new webdriver.Capabilities({
        "webkitgtk:browserOptions": { binary: path.join(build, "bench", "bench_window_echo_host"), args: ["--automation"] },
      }),
    );
    await driver.manage().setTimeouts({ script: 120_000 });
    await driver.wait(() => driver.executeScript("return document.readyState === 'complete' && !!window.__QUENLOW__"), 30_000);
    const result = await driver.executeAsyncScript(
      `const count = arguments[0];
       const done = arguments[arguments.length - 1];
       const bridge = window.__QUENLOW__;
       let got = 0;
       const start = performance.now();
       bridge.listen("bench:tick", () => { got += 1; });
       bridge.listen("bench:tick:done", () => done({ got, ms: performance.now() - start }));
       bridge.invoke("emit_burst", { event: "bench:tick", count });`,
      kEvents,
    );
    const rate = (result.got / result.ms) * 1000;
    console.log(`events delivered to the page: ${result.got} of ${kEvents} in ${result.ms.toFixed(0)} ms, ` +
      `${rate.toFixed(0)} events/s (target >= 2000/s)`);
  } finally {
    try {
      await driver?.quit();
    } catch {
      // already gone
    }
    if (driverProcess.exitCode === null) {
      driverProcess.kill("SIGTERM");
      await new Promise((resolve) => driverProcess.once("exit", resolve));
    }
    fs.rmSync(h.root, { recursive: true, force: true });
  }
}

async function longChat() {
  const program = path.join(build, "src", "quenlow");
  process.env.FAKE_SERVER_BINARY ??= path.join(build, "tests", "fakes", "fake_server");
  const home = makeHome();
  let server;
  let window;
  try {
    await makeSchema(program, home.env);
    fillChats(path.join(home.env.QUENLOW_DATA_DIR, "quenlow.db"));
    server = await startFakeServer(home.root, accountRoutes());
    window = await openWindow(program, home);
    const { driver } = window;
    await signIn(driver, program, home, server.base);
    await timePairs("the real window", 5, 300, (title, lastText) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         (${openingInPage})(arguments[0]).then(done);`,
        { title, lastText, emptyTitle: kEmptyTitle },
      ),
    );
  } finally {
    await closeWindow(window, home);
    await server?.stop();
  }
}

const parts = { startup, events, "long-chat": longChat };
const chosen = process.argv.slice(3);
for (const [name, part] of Object.entries(parts)) {
  if (chosen.length === 0 || chosen.includes(name)) await part();
}
