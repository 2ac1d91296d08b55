// What the browser tests stand on: the scripted account-server fake, the program with its
// browser bridge, and Chromium, each started here and ended here by its process id. A suite sets
// them up with one call, withPage(); every world gets fresh data, runtime and browser-profile
// folders; nothing leaves loopback.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach } from "node:test";
import { chromium } from "playwright-core";
import { Child } from "./child.mjs";
import { startFakeServer } from "./fake_server.mjs";
import { kWaitMs } from "./until.mjs";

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

// A value of the set-up options, or what a function of the world answers for it.
const resolve = async (value, world) => (typeof value === "function" ? value(world) : value);

// One suite's world, set up before its tests and ended after them (around each test with
// `each`): the scripted fake serving `routes`, the program with --listen, and Chromium's page at
// `viewport`; then the status texts kept (`keepStatusTexts`), `setUp(world)` and the sign-in
// (`signIn`), in that order. `routes`, `env`, `program`, `port` and `chromiumFlags` may be
// functions of the world, called once its folders exist (the place to write what they name).
// Answers the world, whose page, server and program the tests use once it is set up.
export function withPage(routes, options = {}) {
  const world = new World();
  const [setUp, tearDown] = options.each ? [beforeEach, afterEach] : [before, after];
  setUp(() => world.open(routes, options));
  tearDown(() => world.close());
  return world;
}

// A test's world: temp folders, the scripted fake, the program with --listen, and a browser
// page. Nothing runs before open(); close() ends all of it, and the world may open again.
export class World {
  // Opens the world withPage() describes (see there for `options`): `workflows` for the fake's
  // workflow service, `env` over the program's environment, `program` in place of the build's and
  // its `port`, `chromiumFlags` after the usual ones.
  async open(
    routes,
    { workflows = [], env = {}, program, port = 0, chromiumFlags = [], viewport = kViewport, ...steps } = {},
  ) {
    this.root = mkdtempSync(join(tmpdir(), "quenlow-browser-"));
    for (const folder of ["data", "run", "profile"]) mkdirSync(join(this.root, folder));
    // The desktop's link opener, as the program starts it: it records each link it is given.
    this.opener = join(this.root, "link-opener");
    writeFileSync(this.opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(this.root, "opened-links")}'\n`);
    chmodSync(this.opener, 0o700);
    this.server = await startFakeServer(this.root, await resolve(routes, this), workflows);
    this.programEnv = await resolve(env, this);
    await this.startProgram(await resolve(port, this), await resolve(program, this));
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
  // `errors`.
  async openBrowser(extraFlags = []) {
    this.context = await chromium.launchPersistentContext(join(this.root, "profile"), {
      executablePath: kChromium,
      headless: true,
      args: [...kChromiumFlags, ...extraFlags],
    });
    this.context.setDefaultTimeout(kWaitMs);
    this.page = this.context.pages()[0] ?? (await this.context.newPage());
    this.errors = [];
    this.page.on("pageerror", (error) => this.errors.push(String(error)));
    this.page.on("console", (message) => message.type() === "error" && this.errors.push(message.text()));
    // Every address but loopback is refused, so nothing can leave the machine.
    await this.context.route(/^(?!https?:\/\/127\.0\.0\.1[:/])/, (route) => route.abort());
    await this.page.addInitScript((base) => localStorage.setItem("quenlow_server_url", base), this.server.base);
    return this.page;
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
