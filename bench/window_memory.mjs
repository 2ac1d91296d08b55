// Resident memory of the window program around a 2 000-message chat, on an X display:
//   FAKE_SERVER_BINARY=build/tests/fakes/fake_server tests/e2e/window/with_xvfb.sh -- \
//     node bench/window_memory.mjs build
// The program (signed in against the scripted fake) shows an empty chat; the long chat is opened
// from the sidebar until its last message is shown, then the empty chat is chosen again, three
// times. Printed each time: the resident memory of the program's process and of its web
// processes, before the opening, with the chat shown and after the switch back.
// Target: after closing the chat the program back near its start.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { accountRoutes } from "../tests/e2e/browser/account_script.mjs";
import {
  closeWindow,
  makeHome,
  openWindow,
  processesOf,
  signIn,
  sleep,
  startFakeServer,
  waitUntil,
} from "../tests/e2e/window/window_harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? path.join(here, "..", "build"));
const binary = path.join(build, "src", "quenlow");
const kMessages = 2000;
const kRounds = 3;
// How long memory is left to settle before it is read.
const kSettleMs = 3000;

// The program makes the schema: one invoke answered, then its input ends.
async function makeSchema(env) {
  const child = spawn(binary, ["--headless"], { env: { ...env, QUENLOW_LOG: "warn" }, stdio: ["pipe", "pipe", "ignore"] });
  const lines = readline.createInterface({ input: child.stdout });
  const answered = new Promise((resolve) => lines.once("line", resolve));
  child.stdin.write('{"id":0,"cmd":"list_chats","args":{}}\n');
  await answered;
  child.stdin.end();
  await new Promise((resolve) => child.once("exit", resolve));
}

// The messages of bench/bridge_memory.cpp: questions of about 300 bytes, answers of about 3 kB,
// every fifth about 12 kB; and an empty chat, the newer of the two, which the page opens first.
function fillChats(db) {
  const sql = `BEGIN;
    INSERT INTO chats (id, title, model, agent_id, pinned, work_dir, created_at, updated_at)
      VALUES ('chat-big', '长对话', 'deepseek-v4-flash', 'builtin-xiaoq', 0, '/home/u/project',
              datetime('now', '-1 hour'), datetime('now', '-1 hour')),
             ('chat-empty', '空对话', 'deepseek-v4-flash', 'builtin-xiaoq', 0, '/home/u/project',
              datetime('now'), datetime('now'));
    WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < ${kMessages - 1})
    INSERT INTO messages (message_id, chat_id, sequence, role, parts, metadata, searchable_text)
      SELECT 'm-' || k, 'chat-big', k, CASE WHEN k % 2 = 0 THEN 'user' ELSE 'assistant' END,
        '[{"type":"text","text":"' || CASE WHEN k % 2 = 0
          THEN replace(printf('%.100c', '*'), '*', '问题a')
          WHEN k % 10 = 9 THEN replace(printf('%.1500c', '*'), '*', 'int x = 1;\\n')
          ELSE replace(printf('%.700c', '*'), '*', '回答b ') END || k || '"}]',
        '{"model":"deepseek-v4-flash","usage":{"input":1200,"output":800}}', 'searchable ' || k
      FROM m;
    COMMIT;`;
  const result = spawnSync("sqlite3", [db], { input: sql, encoding: "utf8" });
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
}

function residentMb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

// The program's own process and its web processes, by the data folder in their environment.
function memory(dataDir) {
  const found = processesOf(dataDir);
  const program = found.find((p) => path.basename(p.exe).startsWith("quenlow"));
  const web = found.filter((p) => path.basename(p.exe) === "WebKitWebProcess");
  return {
    program: residentMb(program.pid),
    web: web.reduce((sum, p) => sum + residentMb(p.pid), 0),
  };
}

async function settledMemory(dataDir) {
  await sleep(kSettleMs);
  return memory(dataDir);
}

const choose = (driver, title) =>
  driver.executeScript(
    `const item = [...document.querySelectorAll(".q-chat-item-title")].find((el) => el.textContent === arguments[0]);
     if (!item) return false;
     item.click();
     return true;`,
    title,
  );
const shownText = (driver) =>
  driver.executeScript(`return document.querySelector(".q-chat-messages .q-message-list")?.textContent ?? ""`);

const format = ({ program, web }) => `program ${program.toFixed(1)} MB, web ${web.toFixed(1)} MB`;

const home = makeHome();
let server;
let window;
try {
  await makeSchema(home.env);
  fillChats(path.join(home.env.QUENLOW_DATA_DIR, "quenlow.db"));
  server = await startFakeServer(home.root, accountRoutes());
  window = await openWindow(binary, home);
  const { driver } = window;
  await signIn(driver, binary, home, server.base);
  await waitUntil(() => choose(driver, "空对话"), "the empty chat is listed");
  const start = await settledMemory(home.env.QUENLOW_DATA_DIR);
  console.log(`start, the empty chat shown: ${format(start)}`);
  let after;
  for (let round = 1; round <= kRounds; ++round) {
    await waitUntil(() => choose(driver, "长对话"), "the long chat is listed");
    await waitUntil(async () => (await shownText(driver)).includes(`回答b ${kMessages - 3}`), "the long chat's end is shown");
    const opened = await settledMemory(home.env.QUENLOW_DATA_DIR);
    await choose(driver, "空对话");
    await waitUntil(async () => !(await shownText(driver)).includes("回答b"), "the empty chat is shown");
    after = await settledMemory(home.env.QUENLOW_DATA_DIR);
    console.log(`round ${round}: chat shown: ${format(opened)}; after the switch back: ${format(after)}`);
  }
  console.log(
    `program after closing the chat: ${after.program.toFixed(1)} MB against ${start.program.toFixed(1)} MB at the ` +
      `start (+${(after.program - start.program).toFixed(1)} MB); web processes ` +
      `+${(after.web - start.web).toFixed(1)} MB`,
  );
} finally {
  await closeWindow(window, home);
  await server?.stop();
}
