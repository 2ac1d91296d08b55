// What the browser tests stand on: the scripted account-server fake, the program with its
// browser bridge, and Chromium, each started here and ended here by its process id. A suite sets
// them up with one call, withPage(); every world gets fresh data, runtime and browser-profile
// folders; nothing leaves loopback.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach } from "node:test";
import { chromium } from "playwright-core";
import { Child } from "./child.mjs";
import { startFakeServer } from "./fake_server.mjs";
import {
  describeRequests,
  explainFailures,
  gathered,
  keepLine,
  logTail,
  pageShot,
  printReport,
  shotName,
  timeOfDay,
} from "./failure_report.mjs";
import { kWaitMs, until } from "./until.mjs";

const kChromium = "/usr/bin/chromium";
const kChromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The window size a suite's page opens at, and returns to after a layout check.
export const kViewport = { width: 1280, height: 800 };

// Where the suites save their screenshots (SHOT_DIR, which CTest sets).
export const kShotDir = process.env.SHOT_DIR ?? join(tmpdir(), "quenlow-browser-shots");
mkdirSync(kShotDir, { recursive: true });

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the program to test`);
  return value;
}

const kPortAttempts = 5;

// A port no one listens on now. Only for a start whose port must stand in its arguments: the
// port can be taken before the start takes it.
async function freePort() {
  const probe = createServer();
  await new Promise((done) => probe.listen(0, "127.0.0.1", done));
  const { port } = probe.address();
  await new Promise((done) => probe.close(done));
  return port;
}

// A bridge call's answer up to this length is kept whole for a failure's report.
const kShortAnswerBytes = 400;

// A value of the set-up options, or what a function of the world answers for it.
const resolve = async (value, world) => (typeof value === "function" ? value(world) : value);

// One suite's world, set up before its tests and ended after them (around each test with
// `each`): the scripted fake serving `routes`, the program with --listen, and Chromium's page at
// `viewport`; then the status texts kept (`keepStatusTexts`), `setUp(world)` and the sign-in
// (`signIn`), in that order. `routes`, `env`, `program` and `chromiumFlags` may be
// functions of the world, called once its folders exist (the place to write what they name).
// Answers the world, whose page, server and program the tests use once it is set up. A test that
// fails (or a set-up that does) prints what the world saw (see World.explain).
export function withPage(routes, options = {}) {
  const world = new World();
  const [setUp, tearDown] = options.each ? [beforeEach, afterEach] : [before, after];
  explainFailures((what) => world.explain(what));
  setUp(() => world.open(routes, options));
  tearDown(() => world.close());
  return world;
}

// A test's world: temp folders, the scripted fake, the program with --listen, and a browser
// page. Nothing runs before open(); close() ends all of it, and the world may open again.
export class World {
  // Opens the world withPage() describes (see there for `options`): `workflows` for the fake's
  // workflow service, `env` over the program's environment, `program` in place of the build's,
  // `keepPort` for a port named in its arguments that its restarts keep, `chromiumFlags` after the
  // usual ones.
  async open(
    routes,
    { workflows = [], env = {}, program, keepPort = false, chromiumFlags = [], viewport = kViewport, ...steps } = {},
  ) {
    this.root = mkdtempSync(join(tmpdir(), "quenlow-browser-"));
    for (const folder of ["data", "run", "profile"]) mkdirSync(join(this.root, folder));
    // The desktop's link opener, as the program starts it: it records each link it is given.
    this.opener = join(this.root, "link-opener");
    writeFileSync(this.opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(this.root, "opened-links")}'\n`);
    chmodSync(this.opener, 0o700);
    this.server = await startFakeServer(this.root, await resolve(routes, this), workflows);
    this.programEnv = await resolve(env, this);
    const binary = await resolve(program, this);
    await (keepPort ? this.startProgramOnKeptPort(binary) : this.startProgram(0, binary));
    await this.openBrowser(await resolve(chromiumFlags, this));
    await this.page.setViewportSize(viewport);
    if (steps.keepStatusTexts) await this.keepStatusTexts();
    await steps.setUp?.(this);
    if (steps.signIn) await this.signIn();
    return this;
  }

  env() {
    return {
      QUENLOW_DATA_DIR: join(this.root, "data"),
      XDG_RUNTIME_DIR: join(this.root, "run"),
      QUENLOW_LOG: "",
      QUENLOW_LINK_OPENER: this.opener,
      QUENLOW_DIALOG_ANSWERS: this.dialogScript(),
      ...this.programEnv,
    };
  }

  // The file the program's dialogs answer from when they open (no file: cancelled).
  dialogScript() {
    return join(this.root, "dialog-answer.json");
  }

  // Makes the program's next dialogs answer `answer`: a path, a list of paths or null.
  answerDialogs(answer) {
    writeFileSync(this.dialogScript(), JSON.stringify(answer));
  }

  // The links the program handed to the desktop's opener so far, in order.
  openedLinks() {
    const file = join(this.root, "opened-links");
    return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter((line) => line !== "") : [];
  }

  // Starts `quenlow --headless --listen 127.0.0.1:PORT` (a free port unless given; `program`, an
  // installed copy, in place of the build's) and reads the address it prints.
  async startProgram(port = 0, program = required("QUENLOW_BINARY")) {
    this.program = new Child(program, ["--headless", "--listen", `127.0.0.1:${port}`], this.env());
    const match = await this.program.waitFor(
      "errors",
      /web bridge on (http:\/\/127\.0\.0\.1:\d+)\/#quenlow-token=([0-9a-f]{64})\n/,
    );
    this.base = match[1];
    this.token = match[2];
    return this;
  }

  // Starts the program on a free port named in its arguments, which its own restarts keep (an
  // update's restart among them); a port another process took first is traded for another.
  async startProgramOnKeptPort(program) {
    for (let attempt = 1; ; ++attempt) {
      try {
        return await this.startProgram(await freePort(), program);
      } catch (error) {
        if (attempt === kPortAttempts || !/cannot listen on/.test(this.program.errors)) throw error;
      }
    }
  }

  // Ends the program and starts it again on the same data folder and address, so the page's
  // origin (and its local storage) stays; the bridge's token is new.
  async restartProgram() {
    const port = Number(new URL(this.base).port);
    await this.program.stop();
    return this.startProgram(port);
  }

  // Hands `link` to the running program as a later start of it would (the desktop's start, not a
  // headless one: a later headless start hands nothing over).
  async openLink(link) {
    const later = new Child(required("QUENLOW_BINARY"), [link], this.env());
    const code = await later.exited;
    if (code !== 0) throw new Error(`the later start ended with ${code}: ${later.errors}`);
  }

  // Invokes a command over the bridge as curl would, outside the browser.
  async invoke(cmd, args = {}) {
    const response = await fetch(`${this.base}/invoke`, {
      method: "POST",
      headers: { Authorization: `Bearer ${this.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ id: 1, cmd, args }),
    });
    const answer = await response.json();
    if ("err" in answer) throw new Error(answer.err);
    return answer.ok;
  }

  // Chromium on a new empty profile; the fake is the page's account server. `extraFlags` go to
  // Chromium after the usual ones. The page's uncaught errors and console errors are kept in
  // `errors`; its last console messages and bridge calls for a failure's report.
  async openBrowser(extraFlags = []) {
    this.context = await chromium.launchPersistentContext(join(this.root, "profile"), {
      executablePath: kChromium,
      headless: true,
      args: [...kChromiumFlags, ...extraFlags],
    });
    this.context.setDefaultTimeout(kWaitMs);
    this.page = this.context.pages()[0] ?? (await this.context.newPage());
    this.errors = [];
    this.consoleLines = [];
    this.page.on("pageerror", (error) => this.errors.push(String(error)));
    this.page.on("console", (message) => {
      if (message.type() === "error") this.errors.push(message.text());
      keepLine(this.consoleLines, `${message.type()}: ${message.text()}`);
    });
    this.recordBridgeCalls();
    // Every address but loopback is refused, so nothing can leave the machine.
    await this.context.route(/^(?!https?:\/\/127\.0\.0\.1[:/])/, (route) => route.abort());
    await this.page.addInitScript((base) => localStorage.setItem("quenlow_server_url", base), this.server.base);
    return this.page;
  }

  // Keeps the page's last bridge calls: the command, the head of its arguments and its answer
  // (whole when short), or that none came yet.
  recordBridgeCalls() {
    this.bridgeCalls = [];
    const calls = new Map();
    this.page.on("request", (request) => {
      if (new URL(request.url()).pathname !== "/invoke") return;
      let call;
      try {
        call = JSON.parse(request.postData() ?? "");
      } catch {
        call = {};
      }
      const args = JSON.stringify(call.args ?? {});
      const entry = {
        asked: `${timeOfDay()} ${call.cmd} ${args.slice(0, 160)}`,
        answer: "(no answer yet)",
      };
      calls.set(request, entry);
      keepLine(this.bridgeCalls, entry);
    });
    this.page.on("requestfailed", (request) => {
      const entry = calls.get(request);
      if (entry) entry.answer = `(failed: ${request.failure()?.errorText})`;
      calls.delete(request);
    });
    this.page.on("requestfinished", async (request) => {
      const entry = calls.get(request);
      if (!entry) return;
      calls.delete(request);
      try {
        const response = await request.response();
        const length = Number((await response.allHeaders())["content-length"] ?? Infinity);
        const body = length <= kShortAnswerBytes ? await response.text() : `(${length} bytes)`;
        entry.answer = `${timeOfDay()} ${response.status()} ${body}`;
      } catch {
        entry.answer = "(answered; its body is gone)";
      }
    });
  }

  // Prints what the world saw up to the failure of `what`: the fake's record, the page's bridge
  // calls, errors and console, the program's log tail, and a screenshot of the page, saved
  // beside the suite's others.
  async explain(what) {
    const shot = this.page ? await pageShot(this.page, join(kShotDir, shotName("browser", what))) : "(no page)";
    const record = this.server ? await gathered(() => this.server.requests()) : "(no fake started)";
    const calls = (this.bridgeCalls ?? []).flatMap(({ asked, answer }) => [asked, `   → ${answer}`]);
    printReport(what, [
      ["the fake account server received", describeRequests(record)],
      ["the page's bridge calls (the last ones)", calls],
      ["the page's errors", this.errors ?? []],
      ["the page's console (the last messages)", this.consoleLines ?? []],
      ["the program's log (its last lines)", logTail((this.program?.errors ?? "").split("\n"))],
      ["the program's output (its last lines)", logTail((this.program?.output ?? "").split("\n"))],
      ["the page at that moment", shot],
    ]);
  }

  // From the next page load on, the page keeps every text a status element (role "status") has
  // shown, so a notice that goes by itself is seen however late the test looks for it.
  async keepStatusTexts() {
    await this.page.addInitScript(() => {
      window.__statusTexts = [];
      new MutationObserver(() => {
        for (const status of document.querySelectorAll('[role="status"]')) {
          const text = status.textContent;
          if (text && !window.__statusTexts.includes(text)) window.__statusTexts.push(text);
        }
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
  }

  // Waits until the page has shown a status holding `text` (see keepStatusTexts).
  async statusShown(text) {
    await this.page.waitForFunction((part) => window.__statusTexts.some((seen) => seen.includes(part)), text);
  }

  // The page at `path` with the token in its fragment, once its sign-in page listens for links.
  async openSignInPage(path) {
    const page = this.page;
    const events = page.waitForResponse((response) => new URL(response.url()).pathname === "/events");
    const listening = page.waitForRequest(
      (request) =>
        new URL(request.url()).pathname === "/invoke" &&
        (request.postData() ?? "").includes('"plugin:deep-link|get_current"'),
    );
    await page.goto(`${this.base}${path}#quenlow-token=${this.token}`);
    await page.waitForURL(`${this.base}/login`);
    // The page asks for the start-up links only after its link subscription is in place.
    await Promise.all([events, listening]);
    // The test's own subscription comes after the page's, so it hears each link after the page.
    await page.evaluate(() => {
      window.__heardLinks = [];
      window.__QUENLOW__.listen("deep-link://new-url", (urls) => window.__heardLinks.push(urls));
    });
  }

  // Signs in as "tester" through the sign-in page and the return link, up to the workbench.
  async signIn() {
    await this.openSignInPage("/login");
    await this.openLink("quenlow://auth?token=t-0&refreshToken=r-0&username=tester");
    await this.page.getByRole("button", { name: "确认登录" }).click();
    await this.page.waitForURL(`${this.base}/app`);
  }

  // "新建任务", then waits until the new chat is the open one: a message typed before would go to
  // the chat open until then.
  async openNewChat() {
    const openChat = () =>
      this.page
        .locator('.q-sidebar .q-chat-item[data-active="true"]')
        .evaluateAll((items) => items[0]?.dataset.chatId ?? null);
    const before = await openChat();
    await this.page.getByRole("button", { name: "新建任务" }).first().click();
    await until(async () => {
      const open = await openChat();
      return open !== null && open !== before;
    }, "the new chat is open");
  }

  // Waits until the page has been handed `count` links.
  async linksHeard(count) {
    await this.page.waitForFunction((n) => window.__heardLinks.length >= n, count);
  }

  // Ends the browser, the program and the fake, and removes the folders.
  async close() {
    await this.context?.close();
    await this.program?.stop();
    await this.server?.stop();
    if (this.root) rmSync(this.root, { recursive: true, force: true });
    this.context = this.page = this.program = this.server = this.root = undefined;
  }
}
