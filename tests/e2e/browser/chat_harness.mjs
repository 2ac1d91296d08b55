// The chat harness page in Chromium: the front end's harness build (frontend/harness, the
// conversation views over a scripted host) served from a temp folder on loopback. Used by the
// browser tests and the render benchmark. Every child and server is ended here; a suite that
// calls explainFailedTests() prints, for a failed test, what each open page saw.
import { execFileSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { explainFailures, keepLine, pageShot, printReport, shotName } from "./failure_report.mjs";
import { kShotDir } from "./harness.mjs";
import { kWaitMs } from "./until.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const kFrontend = resolve(here, "..", "..", "..", "frontend");
const kChromium = "/usr/bin/chromium";
// The pages openChromium opened and that are not closed yet.
const openPages = new Set();

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

// Builds the harness into a new temp folder; answers the folder.
export function buildHarness() {
  const out = mkdtempSync(join(tmpdir(), "quenlow-chat-harness-"));
  const vite = join(kFrontend, "node_modules", "vite", "bin", "vite.js");
  if (!existsSync(vite)) throw new Error(`${vite} is missing: install the front end's packages first`);
  execFileSync(process.execPath, [vite, "build", "--config", "harness/vite.config.ts", "--outDir", out], {
    cwd: kFrontend,
    stdio: ["ignore", "ignore", "inherit"],
  });
  return out;
}

// Serves `folder` on 127.0.0.1 at a free port; answers {base, close}.
export async function serveFolder(folder) {
  const server = http.createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(folder, path);
    if (!file.startsWith(folder) || !existsSync(file) || path.endsWith("/")) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": kTypes[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    base: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// Chromium on a new empty profile with a page of the given size; only loopback is reachable.
// `scrollBars` shows the scroll bars a user drags (headless Chromium hides them otherwise).
export async function openChromium(width = 1280, height = 900, { scrollBars = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "quenlow-chat-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: kChromium,
    headless: true,
    ignoreDefaultArgs: scrollBars ? ["--hide-scrollbars"] : [],
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
    viewport: { width, height },
  });
  await context.route(/^(?!https?:\/\/127\.0\.0\.1[:/])/, (route) => route.abort());
  context.setDefaultTimeout(kWaitMs);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  const consoleLines = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
    keepLine(consoleLines, `${message.type()}: ${message.text()}`);
  });
  const opened = {
    page,
    errors,
    // Prints the page's errors, its last console messages and a screenshot's path for `what`.
    async explain(what) {
      printReport(what, [
        ["the page's errors", errors],
        ["the page's console (the last messages)", consoleLines],
        ["the page at that moment", await pageShot(page, join(kShotDir, shotName("browser", what)))],
      ]);
    },
    async close() {
      openPages.delete(opened);
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  openPages.add(opened);
  return opened;
}

// Registers, in the suite where it is called, the report of a failed test (or of a failed
// set-up): what each page open at that moment saw.
export function explainFailedTests() {
  explainFailures(async (what) => {
    for (const opened of openPages) await opened.explain(what);
  });
}

// Loads the harness page and waits until it is mounted.
export async function openHarness(page, base) {
  await page.goto(`${base}/chat.html`);
  await page.waitForFunction(() => document.body.dataset.ready === "true");
}
