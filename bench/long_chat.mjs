// The long chat the opening benchmarks open (bench/chat_render_bench.mjs in Chromium through the
// browser bridge, bench/window_bench.mjs in the real window): a data folder's schema made by the
// program, then a chat of 2 000 stored messages (the messages of bench/bridge_memory.cpp, each
// ending in its number; 9.8 MB as answered), a chat of 20 such messages and an empty chat, the
// newest, which the page opens first; and the timing of one opening inside the page.
import { spawn, spawnSync } from "node:child_process";
import readline from "node:readline";

export const kMessages = 2000;
export const kShortMessages = 20;
export const kLongTitle = "长对话";
export const kShortTitle = "短对话";
export const kEmptyTitle = "空对话";
// The text that only a chat's last message holds.
export const lastText = (count) => `〔${count - 1}〕`;

// The program makes the schema: one invoke answered, then its input ends.
export async function makeSchema(program, env) {
  const child = spawn(program, ["--headless"], {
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

// Questions of about 300 bytes, answers of about 3 kB, every fifth about 12 kB.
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

export function fillChats(db) {
  const chat = (id, title, age) =>
    `('${id}', '${title}', 'deepseek-v4-flash', 'builtin-xiaoq', 0, '/home/u/project',
      datetime('now', '${age}'), datetime('now', '${age}'))`;
  const sql = `BEGIN;
    INSERT INTO chats (id, title, model, agent_id, pinned, work_dir, created_at, updated_at)
      VALUES ${chat("big", kLongTitle, "-2 hours")}, ${chat("short", kShortTitle, "-1 hour")},
             ${chat("empty", kEmptyTitle, "+0 seconds")};
    ${messagesOf("big", kMessages)}
    ${messagesOf("short", kShortMessages)}
    COMMIT;`;
  const result = spawnSync("sqlite3", [db], { input: sql, encoding: "utf8" });
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
}

// Runs in the page: clicks the chat titled `title` and resolves to {shown, next}: the
// milliseconds to the animation frame in which the row holding `lastText` is inside the message
// list's view (the frame that paints it), and to the frame after that one (later when the page is
// busy after its first paint). `emptyTitle` is clicked first and its view awaited, so each
// opening starts from the same page.
export async function openingInPage({ title, lastText, emptyTitle }) {
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const item = (name) =>
    [...document.querySelectorAll(".q-chat-item-title")].find((el) => el.textContent === name);
  const list = () => document.querySelector(".q-chat-messages .q-message-list");
  while (!item(title) || !item(emptyTitle)) await frame();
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
    const row = [...view.querySelectorAll(".q-message-row")].find((el) => el.textContent.includes(lastText));
    if (!row) continue;
    const at = row.getBoundingClientRect();
    if (at.bottom > box.top && at.top < box.bottom) break;
  }
  const shown = performance.now() - start;
  await frame();
  return { shown, next: performance.now() - start };
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
export const median = (values) =>
  quantile(
    [...values].sort((a, b) => a - b),
    0.5,
  );

// Opens the long chat (A) and the short one (B) in turn, `pairs` times, after one unmeasured
// opening of each; `open(title, lastText)` times one opening. Prints the figures against the goal.
export async function timePairs(where, pairs, goalMs, open) {
  await open(kLongTitle, lastText(kMessages));
  await open(kShortTitle, lastText(kShortMessages));
  const long = [];
  const short = [];
  for (let pair = 0; pair < pairs; pair++) {
    long.push(await open(kLongTitle, lastText(kMessages)));
    short.push(await open(kShortTitle, lastText(kShortMessages)));
  }
  const ratios = long.map((a, i) => a.shown / short[i].shown);
  const shown = long.map((a) => a.shown);
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(
    `${where}: click to the last message on screen, ${pairs} pairs A B: ${kMessages} messages median ` +
      `${ms(median(shown))} (best ${ms(Math.min(...shown))}, worst ${ms(Math.max(...shown))}; the frame ` +
      `after it ${ms(median(long.map((a) => a.next)))}); ${kShortMessages} messages median ` +
      `${ms(median(short.map((b) => b.shown)))}; ratio A/B median ${median(ratios).toFixed(2)}x; goal: ` +
      `${kMessages} messages within ${goalMs} ms`,
  );
}
