// The conversation views in Chromium, on the chat harness page: a chat of 2 000 stored messages
// opens at its bottom with only the rows near the viewport in the page and scrolls through, and
// a reply streamed in 5 000 pieces appends without rendering any earlier message again.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { buildHarness, openChromium, openHarness, serveFolder } from "./chat_harness.mjs";

const kTestTimeoutMs = 480_000;
const kMessages = 2000;
const kDeltas = 5000;

describe("the conversation in the browser", { timeout: kTestTimeoutMs }, () => {
  let folder;
  let server;
  let browser;
  let page;

  before(async () => {
    folder = buildHarness();
    server = await serveFolder(folder);
    browser = await openChromium(1280, 900);
    page = browser.page;
    await openHarness(page, server.base);
    await page.evaluate((count) => window.__harness.open("big", count), kMessages);
    await settle();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // The message ids of the rows in the page, top to bottom.
  const rowIds = () =>
    page.evaluate(() =>
      [...document.querySelectorAll("#chat-main-column .q-message-row")].map((row) => row.getAttribute("data-index")),
    );

  // Waits until the list's rows and scroll position have held still for two frames (rows are
  // measured as they render, which moves the range), setting the position to `fraction` of the
  // range each frame when given.
  async function settle(fraction = null) {
    await page.evaluate(async (f) => {
      const list = document.getElementById("chat-main-column");
      const shape = () =>
        [list.scrollTop, list.scrollHeight, ...[...list.querySelectorAll(".q-message-row")].map((row) => row.getAttribute("data-index"))].join();
      const deadline = performance.now() + 60_000;
      let last = "";
      for (let still = 0; still < 2; ) {
        if (performance.now() > deadline) throw new Error("the list kept moving");
        if (f !== null) list.scrollTop = f * (list.scrollHeight - list.clientHeight);
        await window.__harness.nextFrame();
        const now = shape();
        still = now === last ? still + 1 : 0;
        last = now;
      }
    }, fraction);
  }
  const scrollTo = (fraction) => settle(fraction);

  test("a chat of 2 000 messages opens at its bottom with only nearby rows in the page", async () => {
    const rows = await rowIds();
    assert.ok(rows.length > 0 && rows.length < 60, `rows in the page: ${rows.length}`);
    assert.equal(rows.at(-1), String(kMessages - 1));
    const bottom = await page.evaluate(() => {
      const list = document.getElementById("chat-main-column");
      return list.scrollHeight - list.scrollTop - list.clientHeight;
    });
    assert.ok(bottom <= 2, `distance from the bottom: ${bottom}`);
    await page.getByText(`Closing line of message ${kMessages - 1}.`).waitFor({ state: "visible" });
  });

  test("it scrolls to the top, the middle and back", async () => {
    await scrollTo(0);
    assert.equal((await rowIds())[0], "0");
    await page.getByText("Question 0:", { exact: false }).waitFor({ state: "visible" });
    await scrollTo(0.5);
    const middle = (await rowIds()).map(Number);
    assert.ok(middle[0] > 200 && middle.at(-1) < 1800, `rows in the middle: ${middle[0]}…${middle.at(-1)}`);
    assert.ok(middle.length < 60);
    await scrollTo(1);
    assert.equal((await rowIds()).at(-1), String(kMessages - 1));
    assert.deepEqual(browser.errors, []);
  });

  test("a reply of 5 000 pieces appends without rendering earlier messages again", async () => {
    await scrollTo(1);
    const before = await page.evaluate(() => window.__harness.renders());
    const streamed = await page.evaluate((count) => window.__harness.stream(count), kDeltas);
    const live = await page.evaluate(() => window.__harness.renders().live);
    assert.ok(live >= kDeltas, `live reply renders: ${live}`);
    const during = await page.evaluate(() => window.__harness.renders());
    await page.evaluate(() => window.__harness.finish());
    // The finished reply has taken the live reply's place as the last row.
    await page.waitForFunction(
      (text) =>
        !document.querySelector("#chat-main-column .q-live-reply") &&
        document.querySelector("#chat-main-column .q-message-row:last-child")?.textContent.includes(text),
      "Part 12",
    );
    const afterwards = await page.evaluate(() => window.__harness.renders());
    for (const [id, count] of Object.entries(before)) {
      if (id === "live") continue;
      assert.equal(during[id], count, `message ${id} rendered again while the reply streamed`);
      assert.equal(afterwards[id], count, `message ${id} rendered again when the reply ended`);
    }
    // The finished reply is the last message, with the whole streamed text.
    const state = await page.evaluate(() => {
      const { messages, streaming } = window.__harness.store.get();
      return { count: messages.length, last: messages.at(-1), streaming };
    });
    assert.equal(state.streaming, false);
    assert.equal(state.count, kMessages + 2);
    assert.equal(state.last.content, streamed.text);
    const text = await page.evaluate(() => document.querySelector("#chat-main-column .q-message-row:last-child")?.textContent);
    assert.ok(text.includes("Part 12"), "the reply's last heading is in the page");
    assert.deepEqual(browser.errors, []);
  });
});
