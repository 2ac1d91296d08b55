// Opening a long chat through the program and its real page, in Debian's chromium:
//   node bench/chat_render_bench.mjs [BUILD]      (BUILD defaults to ./build; QUENLOW_BINARY
//   names another program; needs the npm packages of the front end and of tests/e2e/browser)
// `quenlow --headless --listen` on a data folder holding a chat of 2 000 stored messages (the
// messages of bench/bridge_memory.cpp, each ending in its number; 9.8 MB as answered), a chat
// of 20 such messages and an empty chat; the page is signed in against the scripted fake. Each
// opening starts from the empty chat and is timed inside the page, from the click on a chat in
// the sidebar to the animation frame that paints its last message in the list's view (and to
// the frame after it): the long chat (A) and the short one (B) in turn, A B A B. Printed: the
// medians, and the median of the ratio A/B over the pairs.
// Goal: the long chat's last message on screen within 300 ms of the click.
//
// Then, on the chat harness page (frontend/harness): each of 5 000 streamed pieces of a reply
// handled by the chat store, rendered and laid out in its own task below those 2 000 messages;
// mean, median, p95, p99 and worst, and how many stored messages rendered again (goal 0).
// Every process and server it starts is ended here.
import { spawn, spawnSync } from "node:child_process";
import { rmSync } from "node:fs";
import { join, resolve } from "node:path";
import readline from "node:readline";

const build = resolve(process.argv[2] ?? "build");
process.env.QUENLOW_BINARY ??= join(build, "src", "quenlow");
process.env.FAKE_SERVER_BINARY ??= join(build, "tests", "fakes", "fake_server");

const { accountRoutes } = await import("../tests/e2e/browser/account_script.mjs");
const { World, startFakeServer, stopFakeServer } = await import("../tests/e2e/browser/harness.mjs");
const { buildHarness, openChromium, openHarness, serveFolder } =
  await import("../tests/e2e/browser/chat_harness.mjs");

const kPairs = 7;
const kMessages = 2000;
const kShortMessages = 20;
const kGoalMs = 300;
const kDeltas = 5000;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const median = (values) =>
  quantile(
    [...values].sort((a, b) => a - b),
    0.5,
  );
const ms = (value) => `${value.toFixed(1)} ms`;

// The program makes the schema: one invoke answered, then its input ends.
async function makeSchema(env) {
  const child = spawn(process.env.QUENLOW_BINARY, ["--headless"], {
    env: { ...process.env, ...env, QUENLOW_LOG: "warn" },
    stdio: ["pipe", "pipe", "ignore"],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const answered = new Promise((done) => lines.once("line", done));
  child.stdin.write('{"id":0,"cmd":"list_chats","args":{}}\n');
  await answered;
  child.stdin.end();
  await new Promise((done) => child.once("exit", done));
}

// Questions of about 300 bytes, answers of about 3 kB, every fifth about 12 kB; the empty chat
// is the newest, so the page opens it first.
function messagesOf(chat, count) {
  return `WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < ${count - 1})
    INSERT INTO messages (message_id, chat_id, sequence, role, parts, metadata, searchable_text)
      SELECT '${chat}-' || k, '${chat}', k, CASE WHEN k % 2 = 0 THEN 'user' ELSE 'assistant' END,
        '[{"type":"text","text":"' || CASE WHEN k % 2 = 0
          THEN replace(printf('%.100c', '*'), '*', '问题a')
          WHEN k % 10 = 9 THEN replace(printf('%.1500c', '*'), '*', 'int x = 1;\\n')
          ELSE replace(printf('%.700c', '*'), '*', '回答b ') END || '〔' || k || '〕"}]',
        '{"model":"deepseek-v4-flash","usage":{"input":1200,"output":800}}', 'searchable ' || k
      FROM m;`;
}

function fillChats(db) {
  const chat = (id, title, age) =>
    `('${id}', '${title}', 'deepseek-v4-flash', 'builtin-xiaoq', 0, '/home/u/project',
      datetime('now', '${age}'), datetime('now', '${age}'))`;
  const sql = `BEGIN;
    INSERT INTO chats (id, title, model, agent_id, pinned, work_dir, created_at, updated_at)
      VALUES ${chat("big", "长对话", "-2 hours")}, ${chat("short", "短对话", "-1 hour")},
             ${chat("empty", "空对话", "+0 seconds")};
    ${messagesOf("big", kMessages)}
    ${messagesOf("short", kShortMessages)}
    COMMIT;`;
  const result = spawnSync("sqlite3", [db], { input: sql, encoding: "utf8" });
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
}

// In the page: clicks the chat titled `title` and answers {shown, next}: the milliseconds to the
// animation frame in which the row holding `lastText` is inside the message list's view (the
// frame that paints it), and to the frame after that one (later when the page is busy after its
// first paint); `emptyTitle` is clicked first and its view awaited, so each opening starts from
// the same page.
async function timeOpening(page, title, lastText, emptyTitle) {
  return page.evaluate(
    async ({ title, lastText, emptyTitle }) => {
      const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
      const item = (name) =>
        [...document.querySelectorAll(".q-chat-item-title")].find((el) => el.textContent === name);
      const list = () => document.querySelector(".q-chat-messages .q-message-list");
      item(emptyTitle).click();
      while (list()) await frame();
      await frame();
      const start = performance.now();
      item(title).click();
      for (;;) {
        await frame();
        const view = list();
        if (!view) continue;
        const box = view.getBoundingClientRect();
        const row = [...view.querySelectorAll(".q-message-row")].find((el) =>
          el.textContent.includes(lastText),
        );
        if (!row) continue;
        const at = row.getBoundingClientRect();
        if (at.bottom > box.top && at.top < box.bottom) break;
      }
      const shown = performance.now() - start;
      await frame();
      return { shown, next: performance.now() - start };
    },
    { title, lastText, emptyTitle },
  );
}

async function timeOpenings() {
  const world = await World.create();
  let server;
  try {
    await makeSchema(world.env());
    fillChats(join(world.root, "data", "quenlow.db"));
    server = await startFakeServer(world.root, accountRoutes());
    await world.startProgram();
    const page = await world.openBrowser(server.base);
    await world.signIn();
    await page.locator(".q-chat-item-title", { hasText: "长对话" }).waitFor();
    const longest = `〔${kMessages - 1}〕`;
    const shortest = `〔${kShortMessages - 1}〕`;
    // Once each unmeasured, so the page's code is compiled and warm for both.
    await timeOpening(page, "长对话", longest, "空对话");
    await timeOpening(page, "短对话", shortest, "空对话");
    const long = [];
    const short = [];
    for (let pair = 0; pair < kPairs; pair++) {
      long.push(await timeOpening(page, "长对话", longest, "空对话"));
      short.push(await timeOpening(page, "短对话", shortest, "空对话"));
    }
    const ratios = long.map((a, i) => a.shown / short[i].shown);
    const shown = long.map((a) => a.shown);
    console.log(
      `click to the last message on screen, ${kPairs} pairs A B: ${kMessages} messages median ` +
        `${ms(median(shown))} (best ${ms(Math.min(...shown))}, worst ${ms(Math.max(...shown))}; the frame ` +
        `after it ${ms(median(long.map((a) => a.next)))}); ${kShortMessages} messages median ` +
        `${ms(median(short.map((b) => b.shown)))}; ratio A/B median ${median(ratios).toFixed(2)}x; goal: ` +
        `${kMessages} messages within ${kGoalMs} ms`,
    );
  } finally {
    await world.close();
    await stopFakeServer(server);
  }
}

async function timeDeltas() {
  const folder = buildHarness();
  const server = await serveFolder(folder);
  const browser = await openChromium(1280, 900);
  try {
    const { page } = browser;
    await openHarness(page, server.base);
    await page.evaluate((count) => window.__harness.open("big", count), kMessages);
    const before = await page.evaluate(() => window.__harness.renders());
    const { times } = await page.evaluate((count) => window.__harness.stream(count), kDeltas);
    const during = await page.evaluate(() => window.__harness.renders());
    await page.evaluate(() => window.__harness.finish());
    const again = Object.keys(before).filter((id) => id !== "live" && during[id] !== before[id]).length;
    const sorted = [...times].sort((a, b) => a - b);
    const mean = times.reduce((sum, t) => sum + t, 0) / times.length;
    console.log(
      `per delta over ${kDeltas} pieces below ${kMessages} messages: mean ${ms(mean)}, median ` +
        `${ms(quantile(sorted, 0.5))}, p95 ${ms(quantile(sorted, 0.95))}, p99 ${ms(quantile(sorted, 0.99))}, ` +
        `worst ${ms(sorted.at(-1))}; stored messages rendered again: ${again} (goal 0)`,
    );
    if (browser.errors.length > 0) console.log(`page errors: ${browser.errors.join("; ")}`);
  } finally {
    await browser.close();
    await server.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

await timeOpenings();
await timeDeltas();
