// The long chats the browser and window tests and the opening benchmarks open: a data folder's
// schema made by the program, then a chat of 2 000 stored messages (9.8 MB as answered; each
// message ends in its number, 〔k〕), a chat of the same chat's last 50 messages, a chat of 20
// such messages and an empty chat, the newest, which the page opens first. Also what the page
// runs to find where its conversation stands.
import { spawn, spawnSync } from "node:child_process";
import readline from "node:readline";

export const kMessages = 2000;
export const kShortMessages = 20;
export const kLastMessages = 50;
export const kLongTitle = "长对话";
export const kShortTitle = "短对话";
export const kLastTitle = "长对话的末尾";
export const kEmptyTitle = "空对话";
// The text that only a chat's message number `k` holds.
export const markerOf = (k) => `〔${k}〕`;
// The text that only the last message of a chat of `count` messages holds.
export const lastText = (count) => markerOf(count - 1);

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

// Messages numbered `first` to `first + count - 1` (their sequences): questions of about 300
// bytes, answers of about 3 kB, every fifth about 12 kB.
function messagesOf(chat, count, first = 0) {
  return `WITH RECURSIVE m(k) AS (SELECT ${first} UNION ALL SELECT k + 1 FROM m WHERE k < ${first + count - 1})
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
      VALUES ${chat("big", kLongTitle, "-2 hours")}, ${chat("last", kLastTitle, "-90 minutes")},
             ${chat("short", kShortTitle, "-1 hour")}, ${chat("empty", kEmptyTitle, "+0 seconds")};
    ${messagesOf("big", kMessages)}
    ${messagesOf("last", kLastMessages, kMessages - kLastMessages)}
    ${messagesOf("short", kShortMessages)}
    COMMIT;`;
  const result = spawnSync("sqlite3", [db], { input: sql, encoding: "utf8" });
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
}

// Runs in the page: clicks the chat titled `title` in the sidebar once the sidebar lists it.
export async function clickChat(title) {
  const frame = () =>
    new Promise((done) => requestAnimationFrame(() => done()));
  const item = () =>
    [...document.querySelectorAll(".q-chat-item-title")].find(
      (el) => el.textContent === title,
    );
  while (!item()) await frame();
  item().click();
}

// Runs in the page: where the open conversation stands, or null while no message row is in view:
// the number of the message whose row lies across the list's top edge (the first in view) and
// how far above that edge its row begins, the numbers of the messages in view, and the list's
// scroll offset and distance from its bottom.
export function conversationPosition() {
  const list = document.querySelector(".q-chat-messages .q-message-list");
  if (!list) return null;
  const box = list.getBoundingClientRect();
  const inView = [];
  let first = null;
  for (const row of list.querySelectorAll(".q-message-row")) {
    const at = row.getBoundingClientRect();
    const marker = /〔(\d+)〕/.exec(row.textContent);
    if (!marker || at.bottom <= box.top || at.top >= box.bottom) continue;
    const number = Number(marker[1]);
    inView.push(number);
    if (first === null || number < first.number)
      first = { number, offset: box.top - at.top };
  }
  if (first === null) return null;
  return {
    first: first.number,
    offset: first.offset,
    inView,
    scrollTop: list.scrollTop,
    bottom: list.scrollHeight - list.scrollTop - list.clientHeight,
  };
}

// Runs in the page: resolves once the list's scroll offset and height have stayed the same for
// ten frames (a wheel's scroll is animated, and rows come above as they are read).
export async function listSettled() {
  const frame = () =>
    new Promise((done) => requestAnimationFrame(() => done()));
  const list = () => document.querySelector(".q-chat-messages .q-message-list");
  let last = "";
  for (let still = 0; still < 10;) {
    await frame();
    const view = list();
    const now = view ? `${view.scrollTop} ${view.scrollHeight}` : "";
    still = now === last ? still + 1 : 0;
    last = now;
  }
}

// Whether position `b` lies above position `a`, or is it: an earlier message, or the same one
// further down. Reading up, every position lies above the one before it.
export const atOrAbove = (b, a) =>
  b.first < a.first || (b.first === a.first && b.offset <= a.offset + 1);
