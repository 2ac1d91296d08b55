// Opening a long chat through the program and its real page, in Debian's chromium:
//   node bench/chat_render_bench.mjs [BUILD]      (BUILD defaults to ./build; QUENLOW_BINARY
//   names another program; needs the npm packages of the front end and of tests/e2e/browser)
// `quenlow --headless --listen` on a data folder holding the chats of bench/long_chat.mjs (2 000
// stored messages, 9.8 MB as answered; 20 messages; an empty chat); the page is signed in
// against the scripted fake. Each opening starts from the empty chat and is timed inside the
// page, from the click on a chat in the sidebar to the animation frame that paints its last
// message in the list's view (and to the frame after it): the long chat (A) and in turn the
// short one (B) and the one of the long chat's last 50 messages (C), A B A C. Printed: the
// medians, and the medians of the ratios A/B and A/C over the rounds.
// Goal: the long chat's last message on screen within 300 ms of the click.
//
// Then, on the chat harness page (frontend/harness): each of 5 000 streamed pieces of a reply
// handled by the chat store, rendered and laid out in its own task below those 2 000 messages;
// mean, median, p95, p99 and worst, and how many stored messages rendered again (goal 0).
// Names after the build folder (openings, deltas) run only those parts.
// Every process and server it starts is ended here.
import { rmSync } from "node:fs";
import { join, resolve } from "node:path";

import { fillChats, kEmptyTitle, kMessages, makeSchema, openingInPage, timePairs } from "./long_chat.mjs";

const build = resolve(process.argv[2] ?? "build");
process.env.QUENLOW_BINARY ??= join(build, "src", "quenlow");
process.env.FAKE_SERVER_BINARY ??= join(build, "tests", "fakes", "fake_server");

const { accountRoutes } = await import("../tests/e2e/browser/account_script.mjs");
const { World } = await import("../tests/e2e/browser/harness.mjs");
const { buildHarness, openChromium, openHarness, serveFolder } =
  await import("../tests/e2e/browser/chat_harness.mjs");

const kPairs = 7;
const kGoalMs = 300;
const kDeltas = 5000;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (value) => `${value.toFixed(1)} ms`;

async function timeOpenings() {
  const world = new World();
  try {
    await world.open(accountRoutes(), {
      // The chats are in the data folder before the program starts on it.
      env: async (opened) => {
        await makeSchema(process.env.QUENLOW_BINARY, opened.env());
        fillChats(join(opened.root, "data", "quenlow.db"));
        return {};
      },
      signIn: true,
    });
    await timePairs("Chromium through the browser bridge", kPairs, kGoalMs, (title, lastText) =>
      world.page.evaluate(openingInPage, { title, lastText, emptyTitle: kEmptyTitle }),
    );
  } finally {
    await world.close();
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

const chosen = process.argv.slice(3);
if (chosen.length === 0 || chosen.includes("openings")) await timeOpenings();
if (chosen.length === 0 || chosen.includes("deltas")) await timeDeltas();
