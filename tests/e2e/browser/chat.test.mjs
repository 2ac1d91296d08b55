// The conversation views in Chromium, on the chat harness page: a chat of 2 000 stored messages
// opens at its bottom with only the rows near the viewport in the page and scrolls through; a
// reply streamed in 5 000 pieces appends without rendering any earlier message again; in a chat
// of 2 000 real-sized rows the scroll bar and the wheel move the view as the user moves them,
// and the view follows a live reply only from the bottom (a reader inside a long live reply keeps
// the line in sight); numbered lists count from 1 each; a selection begun beside a line starts
// at that line.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { buildHarness, explainFailedTests, openChromium, openHarness, serveFolder } from "./chat_harness.mjs";
import { checkContrast } from "./contrast_check.mjs";

const kTestTimeoutMs = 480_000;
const kMessages = 2000;
const kDeltas = 5000;

let folder;
let server;

explainFailedTests();

before(async () => {
  folder = buildHarness();
  server = await serveFolder(folder);
});

after(async () => {
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// Where the view stands (the harness's position: first row in sight, its offset, the distance
// from the bottom).
const position = (page) => page.evaluate(() => window.__harness.position());

describe("the conversation in the browser", { timeout: kTestTimeoutMs }, () => {
  let browser;
  let page;

  before(async () => {
    browser = await openChromium(1280, 900);
    page = browser.page;
    await openHarness(page, server.base);
    await page.evaluate((count) => window.__harness.open("big", count), kMessages);
    await settle();
  });

  after(async () => {
    await browser?.close();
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
    await checkContrast(page, "a long stored chat");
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

describe("a chat of 2 000 real-sized rows under the scroll bar and the wheel", { timeout: kTestTimeoutMs }, () => {
  let browser;
  let page;

  before(async () => {
    browser = await openChromium(1280, 900, { scrollBars: true });
    page = browser.page;
    await openHarness(page, server.base);
  });

  after(async () => {
    await browser?.close();
  });

  const open = (chatId) =>
    page.evaluate(([id, count]) => window.__harness.open(id, count, "real"), [chatId, kMessages]);
  const settle = () => page.evaluate(() => window.__harness.settle());
  const scrollTop = () => page.evaluate(() => document.getElementById("chat-main-column").scrollTop);

  // One notch of the wheel over the list, then the list settled.
  async function wheel(deltaY) {
    const box = await page.locator("#chat-main-column").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const before = await scrollTop();
    await page.mouse.wheel(0, deltaY);
    await page.waitForFunction((top) => document.getElementById("chat-main-column").scrollTop !== top, before);
    await settle();
  }

  // Drags the scroll bar's thumb from the end of its track to `fraction` of the list's height.
  async function dragScrollBar(fraction) {
    const bar = await page.evaluate(() => {
      const list = document.getElementById("chat-main-column");
      const rect = list.getBoundingClientRect();
      const width = list.offsetWidth - list.clientWidth;
      return { x: rect.right - width / 2, top: rect.top, height: list.clientHeight, width };
    });
    assert.ok(bar.width > 0, "the list shows its scroll bar");
    assert.ok((await position(page)).bottom <= 2, "the thumb starts at the end of its track");
    // At the end of its track the thumb ends just above the track's lower arrow button.
    await page.mouse.move(bar.x, bar.top + bar.height - bar.width - 8);
    await page.mouse.down();
    await page.mouse.move(bar.x, bar.top + bar.height * fraction, { steps: 8 });
    await page.mouse.up();
    await settle();
  }

  // Whether position `b` lies above position `a` (an earlier row, or the same row further down).
  const above = (b, a) => b.first < a.first || (b.first === a.first && b.offset < a.offset);

  // How far row `index` lies above the list's top edge, or null when it is not in the page.
  const rowOffset = (index) =>
    page.evaluate((i) => {
      const list = document.getElementById("chat-main-column");
      const row = list.querySelector(`.q-message-row[data-index="${i}"]`);
      return row ? list.getBoundingClientRect().top - row.getBoundingClientRect().top : null;
    }, index);

  test("the scroll bar dragged to the middle stays there, and three notches down move on from there", async () => {
    await open("drag");
    await dragScrollBar(0.5);
    const middle = await position(page);
    assert.ok(middle.first > 400 && middle.first < 1600, `after the drag the first row is ${middle.first}`);
    // The thumb stays under the pointer all the way: rows measured on the way lose it no move.
    const share = await page.evaluate(() => {
      const list = document.getElementById("chat-main-column");
      return list.scrollTop / (list.scrollHeight - list.clientHeight);
    });
    assert.ok(Math.abs(share - 0.5) < 0.03, `the drag to the middle left the view at ${share} of the chat`);
    for (let notch = 0; notch < 3; notch++) await wheel(100);
    const moved = await position(page);
    assert.ok(above(middle, moved), `three notches down went from ${JSON.stringify(middle)} to ${JSON.stringify(moved)}`);
    // The row first in view has gone up by the three notches, whichever rows follow it.
    const offset = await rowOffset(middle.first);
    assert.ok(
      offset !== null && Math.abs(offset - (middle.offset + 300)) <= 2,
      `three notches down moved row ${middle.first} from ${middle.offset} to ${offset} px above the top`,
    );
    assert.ok(moved.bottom > 100_000, `the view is ${moved.bottom} px from the bottom`);
    assert.deepEqual(browser.errors, []);
  });

  test("wheeling up from the bottom, notch by notch, never snaps back", async () => {
    await open("up");
    let last = await position(page);
    for (let notch = 0; notch < 100; notch++) {
      await wheel(-100);
      const now = await position(page);
      assert.ok(above(now, last), `notch ${notch + 1} went from ${JSON.stringify(last)} to ${JSON.stringify(now)}`);
      last = now;
    }
    assert.ok(last.bottom >= 9800, `a hundred notches up leave the view ${last.bottom} px from the bottom`);
  });

  test("a reader in history stays put while a reply streams and ends; at the bottom the reply is followed", async () => {
    await open("live");
    await page.evaluate(() => window.__harness.send("第一个问题"));
    const followed = await page.evaluate(() => window.__harness.follow(40));
    assert.ok(followed.every((p) => p.bottom <= 2), `at the bottom: ${followed.map((p) => p.bottom)}`);

    // The reader leaves for the middle of the chat, where rows are measured as they come into
    // sight, and goes up a little further.
    await dragScrollBar(0.5);
    await wheel(-100);
    await wheel(-100);
    const anchor = await position(page);
    assert.ok(anchor.first > 400 && anchor.first < 1600, `the reader is at row ${anchor.first}`);
    const same = (p) => p.first === anchor.first && Math.abs(p.offset - anchor.offset) <= 1;
    const during = await page.evaluate(() => window.__harness.follow(200));
    const moved = during.filter((p) => !same(p));
    assert.deepEqual(moved, [], `the view left ${JSON.stringify(anchor)}`);
    await page.evaluate(() => window.__harness.finish());
    await settle();
    assert.ok(same(await position(page)), `the reply's end moved the view from ${JSON.stringify(anchor)}`);

    // The user's next question brings the view to the bottom, which then follows its reply.
    await page.evaluate(() => window.__harness.send("第二个问题"));
    const next = await page.evaluate(() => window.__harness.follow(40));
    assert.ok(next.every((p) => p.bottom <= 2), `at the bottom: ${next.map((p) => p.bottom)}`);
    await page.evaluate(() => window.__harness.finish());
    await settle();
    const end = await position(page);
    assert.ok(end.bottom <= 2, `the view ended ${end.bottom} px from the bottom`);
    const lastRow = await page.evaluate(
      () => document.querySelector("#chat-main-column .q-message-row:last-child").dataset.index,
    );
    assert.equal(lastRow, String(kMessages + 3));
    assert.deepEqual(browser.errors, []);
  });

  test("a reader who turned the wheel back inside a long live reply keeps the line in sight while it streams and ends", async () => {
    await open("inside");
    await page.evaluate(() => window.__harness.send("写一份长报告"));
    const report = Array.from({ length: 400 }, (_, i) => `第 ${i + 1} 行：分区、基准与索引的说明。\n`).join("");
    await page.evaluate((text) => window.__harness.say(text), report);
    await settle();
    assert.ok((await position(page)).bottom <= 2, "the view follows the reply to its bottom");

    for (let notch = 0; notch < 3; notch++) await wheel(-100);
    const anchor = await page.evaluate(() => window.__harness.line());
    assert.ok(anchor.bottom >= 250, `three notches back leave the view ${anchor.bottom} px from the bottom`);
    assert.match(anchor.text ?? "", /^第 \d+ 行/);
    const same = (p) => p.text === anchor.text && Math.abs(p.offset - anchor.offset) <= 1;
    const during = [];
    for (let line = 401; line <= 440; line++) {
      await page.evaluate((n) => window.__harness.say(`第 ${n} 行：流式追加的内容。\n`), line);
      await page.evaluate(() => window.__harness.nextFrame());
      during.push(await page.evaluate(() => window.__harness.line()));
    }
    assert.deepEqual(during.filter((p) => !same(p)), [], `the view left ${JSON.stringify(anchor)}`);
    // The live reply becomes a stored row, measured as it renders.
    await page.evaluate(() => window.__harness.finish());
    await settle();
    const ended = await page.evaluate(() => window.__harness.line());
    assert.ok(same(ended), `the reply's end moved the view from ${JSON.stringify(anchor)} to ${JSON.stringify(ended)}`);
    assert.deepEqual(browser.errors, []);
  });
});

describe("reading a conversation", { timeout: kTestTimeoutMs }, () => {
  let browser;
  let page;

  before(async () => {
    browser = await openChromium(1280, 900);
    page = browser.page;
    await openHarness(page, server.base);
    await page.evaluate(() => window.__harness.open("small", 40));
  });

  after(async () => {
    await browser?.close();
  });

  test("numbered lists count from 1 each, whatever came before them", async () => {
    await page.evaluate(() =>
      window.__harness.reply("列一下", "- 甲\n- 乙\n1. 选基准\n2. 分区\n\n说明\n3. 再来\n\n4. 又一\n5. 末项"),
    );
    await page.getByText("末项").waitFor();
    await checkContrast(page, "a reply with lists");
    // The markers as the browser draws them, from its accessibility tree.
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", {
      nodeId: root.nodeId,
      selector: "#chat-main-column .q-message-row:last-child",
    });
    const { nodes } = await cdp.send("Accessibility.queryAXTree", { nodeId, role: "ListMarker" });
    assert.deepEqual(
      nodes.map((n) => n.name?.value),
      ["• ", "• ", "1. ", "2. ", "1. ", "2. ", "3. "],
    );
    await cdp.detach();
  });

  test("a selection begun in the column's left padding starts at the line beside it", async () => {
    const line = await page.evaluate(() => {
      const list = document.getElementById("chat-main-column");
      const column = list.querySelector(".q-message-list-content").getBoundingClientRect();
      const paragraph = [...list.querySelectorAll(".q-message-assistant .q-md > p")].find(
        (p) => p.getBoundingClientRect().top > 100 && p.getBoundingClientRect().bottom < list.clientHeight - 100,
      );
      const rect = paragraph.getBoundingClientRect();
      return { padding: column.left + 4, left: rect.left, y: rect.top + 10, text: paragraph.textContent };
    });
    await page.mouse.move(line.padding, line.y);
    await page.mouse.down();
    await page.mouse.move(line.left + 40, line.y, { steps: 5 });
    await page.mouse.up();
    const selected = await page.evaluate(() => document.getSelection().toString());
    assert.ok(selected.length > 0 && selected.length < 12, `selected ${selected.length} characters: ${selected.slice(0, 60)}`);
    assert.ok(line.text.startsWith(selected), `"${selected}" does not begin "${line.text.slice(0, 20)}"`);
    // The popover offers the same few characters.
    await page.getByRole("button", { name: "复制纯文本" }).waitFor();
    await checkContrast(page, "the selection popover");
    await page.mouse.click(line.padding, 40);
  });
});
