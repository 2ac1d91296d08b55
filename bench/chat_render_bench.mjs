// Chat rendering benchmarks in Debian's chromium (node bench/chat_render_bench.mjs), on the chat
// harness page (frontend/harness; needs the front end's and tests/e2e/browser's npm packages):
//   first paint: from opening a chat of 2 000 stored messages to two frames after its rows are
//                in the page (rows converted, the visible ones rendered and laid out); the page
//                is loaded afresh for each round; median, best and worst
//   per delta:   each of 5 000 streamed pieces of a reply, handled by the chat store, rendered
//                and laid out in its own task, below those 2 000 messages; mean, median, p95,
//                p99 and worst, and how many stored messages rendered again (target 0)
// Every process and server it starts is ended here.
import { rmSync } from "node:fs";
import { buildHarness, openChromium, openHarness, serveFolder } from "../tests/e2e/browser/chat_harness.mjs";

const kRounds = 7;
const kMessages = 2000;
const kDeltas = 5000;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (value) => `${value.toFixed(2)} ms`;

const folder = buildHarness();
const server = await serveFolder(folder);
const browser = await openChromium(1280, 900);
try {
  const { page } = browser;
  const paints = [];
  for (let round = 0; round < kRounds; round++) {
    await openHarness(page, server.base);
    paints.push(await page.evaluate((count) => window.__harness.open("big", count), kMessages));
  }
  paints.sort((a, b) => a - b);
  console.log(
    `first paint of a ${kMessages}-message chat over ${kRounds} rounds: median ${ms(quantile(paints, 0.5))}, ` +
      `best ${ms(paints[0])}, worst ${ms(paints.at(-1))}`,
  );

  const before = await page.evaluate(() => window.__harness.renders());
  const { times } = await page.evaluate((count) => window.__harness.stream(count), kDeltas);
  const during = await page.evaluate(() => window.__harness.renders());
  await page.evaluate(() => window.__harness.finish());
  const again = Object.keys(before).filter((id) => id !== "live" && during[id] !== before[id]).length;
  const sorted = [...times].sort((a, b) => a - b);
  const mean = times.reduce((sum, t) => sum + t, 0) / times.length;
  console.log(
    `per delta over ${kDeltas} pieces: mean ${ms(mean)}, median ${ms(quantile(sorted, 0.5))}, ` +
      `p95 ${ms(quantile(sorted, 0.95))}, p99 ${ms(quantile(sorted, 0.99))}, worst ${ms(sorted.at(-1))}; ` +
      `stored messages rendered again: ${again}`,
  );
  if (browser.errors.length > 0) console.log(`page errors: ${browser.errors.join("; ")}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
