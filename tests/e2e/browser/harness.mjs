// What the browser tests stand on: the scripted account-server fake, the program with its
// browser bridge, and Chromium, each started here and ended here by its process id. Every test
// gets fresh data, runtime and browser-profile folders; nothing leaves loopback.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { fakeServerClient } from "./fake_server_client.mjs";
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
const kStopGraceMs = 5_000;
const kPortAttempts = 5;

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the program to test`);
  return value;
}

// Every child process started by this file, so that none outlives the tests.
const children = new Set();

function killAll() {
  for (const child of children) {
    try {
      process.kill(child.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}
process.on("exit", killAll);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    killAll();
    process.exit(128 + ({ SIGHUP: 1, SIGINT: 2, SIGTERM: 15 })[signal]);
  });
}

// A port no one listens on now. Only for a start whose port must stand in its arguments: the
// port can be taken before the start takes it.
async function freePort() {
  const probe = createServer();
  await new Promise((done) => probe.listen(0, "127.0.0.1", done));
  const { port } = probe.address();
  await new Promise((done) => probe.close(done));
  return port;
}

// A child process with its output kept as text.
class Child {
  constructor(program, args, env) {
    this.output = "";
    this.errors = "";
    this.process = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
    children.add(this.process);
    this.exited = new Promise((resolve) => {
      this.process.on("exit", (code, signal) => {
        children.delete(this.process);
        resolve(code ?? 128 + (signal === "SIGKILL" ? 9 : 15));
      });
    });
    this.process.stdout.setEncoding("utf8").on("data", (text) => (this.output += text));
    this.process.stderr.setEncoding("utf8").on("data", (text) => (this.errors += text));
    this.process.on("error", (error) => (this.errors += `spawn failed: ${error.message}\n`));
    // Set once the process has ended and its output is read to the end.
    this.closed = false;
    this.process.on("close", () => (this.closed = true));
  }

  // Resolves to the first match of `pattern` in the stream `which` ("output" or "errors"); fails
  // once the child has ended without it.
  async waitFor(which, pattern, timeoutMs = kWaitMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const ended = this.closed;
      const match = pattern.exec(this[which]);
      if (match) return match;
      if (ended || Date.now() > deadline) {
        const why = ended ? "before it ended" : `within ${timeoutMs} ms`;
        throw new Error(`no ${pattern} ${why}; output:\n${this.output}\nerrors:\n${this.errors}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // Ends the child: its standard input first, then SIGKILL by its id after a grace period.
  async stop() {
    if (!children.has(this.process)) return this.exited;
    this.process.stdin.end();
    const timer = setTimeout(() => {
      try {
        process.kill(this.process.pid, "SIGKILL");
      } catch {
        // already gone
      }
    }, kStopGraceMs);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }
}

// The account server as a script: `routes` of the fake server's script format; answers the
// fake's controls (fake_server_client.mjs) with its child.
// `workflows`: what the fake's workflow service holds at the start.
export async function startFakeServer(folder, routes, workflows = []) {
  const script = join(folder, "account-server.json");
  writeFileSync(script, JSON.stringify({ routes, workflows }));
  const child = new Child(required("FAKE_SERVER_BINARY"), [script], {});
  const match = await child.waitFor("output", /listening on (127\.0\.0\.1:\d+)/);
  return { ...fakeServerClient(`http://${match[1]}`), child };
}

// A test's world: temp folders, the program with --listen, and a browser page.
export class World {
  static async create() {
    const world = new World();
    world.root = mkdtempSync(join(tmpdir(), "quenlow-browser-"));
    for (const folder of ["data", "run", "profile"]) mkdirSync(join(world.root, folder));
    // The desktop's link opener, as the program starts it: it records each link it is given.
    world.opener = join(world.root, "link-opener");
    writeFileSync(world.opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(world.root, "opened-links")}'\n`);
    chmodSync(world.opener, 0o700);
    return world;
  }

  env() {
    return {
      QUENLOW_DATA_DIR: join(this.root, "data"),
      XDG_RUNTIME_DIR: join(this.root, "run"),
      QUENLOW_LOG: "",
      QUENLOW_LINK_OPENER: this.opener,
    };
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

  // Chromium on a new empty profile; `serverBase` becomes the page's account server.
  // `extraFlags` go to Chromium after the usual ones.
  async openBrowser(serverBase, extraFlags = []) {
    this.context = await chromium.launchPersistentContext(join(this.root, "profile"), {
      executablePath: kChromium,
      headless: true,
      args: [...kChromiumFlags, ...extraFlags],
    });
    this.context.setDefaultTimeout(kWaitMs);
    this.page = this.context.pages()[0] ?? (await this.context.newPage());
    // Every address but loopback is refused, so nothing can leave the machine.
    await this.context.route(/^(?!https?:\/\/127\.0\.0\.1[:/])/, (route) => route.abort());
    await this.page.addInitScript((base) => localStorage.setItem("quenlow_server_url", base), serverBase);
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
    await this.page.waitForFunction((part) => window.__statusTexts.some((seen) => seen.includes(part)), text, {
      timeout: kWaitMs,
    });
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

  async close() {
    await this.context?.close();
    await this.program?.stop();
    rmSync(this.root, { recursive: true, force: true });
  }
}

export async function stopFakeServer(server) {
  if (!server) return;
  process.kill(server.child.process.pid, "SIGTERM");
  await server.child.exited;
}
