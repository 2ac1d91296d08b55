// The timing of one opening of a chat inside the page, and the pairs the opening benchmarks
// time (bench/chat_render_bench.mjs in Chromium through the browser bridge, bench/window_bench.mjs
// in the real window) over the chats of tests/e2e/browser/long_chat_fixture.mjs: the chat of
// 2 000 stored messages (9.8 MB whole) against the chat of 20 and against the chat of its last
// 50 messages.
import {
  kLastMessages,
  kLastTitle,
  kLongTitle,
  kMessages,
  kShortMessages,
  kShortTitle,
  lastText,
} from "../tests/e2e/browser/long_chat_fixture.mjs";

export {
  fillChats,
  kEmptyTitle,
  kMessages,
  makeSchema,
} from "../tests/e2e/browser/long_chat_fixture.mjs";

// Runs in the page: clicks the chat titled `title` and resolves to {shown, next}: the
// milliseconds to the animation frame in which the row holding `lastText` is inside the message
// list's view (the frame that paints it), and to the frame after that one (later when the page is
// busy after its first paint). `emptyTitle` is clicked first and its view awaited, so each
// opening starts from the same page.
export async function openingInPage({ title, lastText, emptyTitle }) {
  const frame = () =>
    new Promise((done) => requestAnimationFrame(() => done()));
  const item = (name) =>
    [...document.querySelectorAll(".q-chat-item-title")].find(
      (el) => el.textContent === name,
    );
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
}

const quantile = (sorted, q) =>
  sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
export const median = (values) =>
  quantile(
    [...values].sort((a, b) => a - b),
    0.5,
  );

// Opens the long chat (A) and, in turn, the short one (B) and the one of the long chat's last
// rows (C), A B A C, `pairs` times, after one unmeasured opening of each; `open(title, lastText)`
// times one opening. Prints the figures and the medians of the pairs' ratios against the goal.
export async function timePairs(where, pairs, goalMs, open) {
  const chats = {
    long: [kLongTitle, lastText(kMessages)],
    short: [kShortTitle, lastText(kShortMessages)],
    last: [kLastTitle, lastText(kMessages)],
  };
  for (const chat of Object.values(chats)) await open(...chat);
  const long = [];
  const short = [];
  const last = [];
  for (let pair = 0; pair < pairs; pair++) {
    long.push(await open(...chats.long));
    short.push(await open(...chats.short));
    long.push(await open(...chats.long));
    last.push(await open(...chats.last));
  }
  const shown = long.map((a) => a.shown);
  const ratio = (peer, at) =>
    median(peer.map((b, i) => long[2 * i + at].shown / b.shown)).toFixed(2);
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(
    `${where}: click to the last message on screen, ${pairs} rounds A B A C: ${kMessages} messages (A) median ` +
      `${ms(median(shown))} (best ${ms(Math.min(...shown))}, worst ${ms(Math.max(...shown))}; the frame ` +
      `after it ${ms(median(long.map((a) => a.next)))}); ${kShortMessages} messages (B) median ` +
      `${ms(median(short.map((b) => b.shown)))}; its last ${kLastMessages} messages alone (C) median ` +
      `${ms(median(last.map((c) => c.shown)))}; ratio A/B median ${ratio(short, 0)}x, A/C median ` +
      `${ratio(last, 1)}x; goal: ${kMessages} messages within ${goalMs} ms`,
  );
}
