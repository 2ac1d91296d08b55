// A chat of 2 000 stored messages in Chromium against the program's browser bridge: it opens with
// its last rows in view, read as one page of the chat's end; turning the wheel up reaches its
// first message, the rows above coming a page at a time as the reader nears them, and the view
// never jumps on the way (every position lies above the one before it).
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";

import { accountRoutes } from "./account_script.mjs";
import { kShotDir, withPage } from "./harness.mjs";
import { until } from "./until.mjs";
import {
  atOrAbove,
  clickChat,
  conversationPosition,
  fillChats,
  kLongTitle,
  kMessages,
  listSettled,
  makeSchema,
  markerOf,
} from "./long_chat_fixture.mjs";

// Pages of 50 rows from the end, and the whole chat's rows above them: nothing ever asks for more.
const kPageRows = 50;
// One turn of the wheel: far, so the test reaches the first of the 2 000 rows in a few hundred.
const kWheelPx = -60_000;

describe("a chat of 2 000 stored messages", { timeout: 600_000 }, () => {
  const world = withPage(accountRoutes(), {
    // The chats are in the data folder before the program starts on it.
    env: async (opened) => {
      await makeSchema(process.env.QUENLOW_BINARY, opened.env());
      fillChats(join(opened.root, "data", "quenlow.db"));
      return {};
    },
    signIn: true,
  });
  // Every get_chat_messages the page sends for the long chat: its arguments and answer's size.
  const reads = [];

  test("opens with its last rows in view, read as one page of the chat's end", async () => {
    const { page } = world;
    page.on("requestfinished", async (request) => {
      if (!request.url().endsWith("/invoke")) return;
      const { cmd, args } = JSON.parse(request.postData() ?? "{}");
      if (cmd !== "get_chat_messages" || args.id !== "big") return;
      const body = await (await request.response())?.body();
      reads.push({ args, bytes: body?.length ?? 0 });
    });
    await page.evaluate(clickChat, kLongTitle);
    await until(
      async () =>
        (await page.evaluate(conversationPosition))?.inView.includes(
          kMessages - 1,
        ),
      "the chat's last message is in view",
    );
    await page.evaluate(listSettled);
    const opened = await page.evaluate(conversationPosition);
    assert.ok(
      opened.bottom <= 2,
      `the view opened ${opened.bottom} px from its bottom`,
    );
    await page.screenshot({
      path: join(kShotDir, "browser-long-chat-opened.png"),
    });
    await until(() => reads.length > 0, "the page's read of the chat is seen");
    assert.deepEqual(reads[0].args, { id: "big", limit: kPageRows });
    assert.ok(
      reads[0].bytes < 1 << 20,
      `the first page is ${reads[0].bytes} bytes`,
    );
  });

  test("turning the wheel up reaches the first message without a jump", async () => {
    const { page } = world;
    const box = await page
      .locator(".q-chat-messages .q-message-list")
      .boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    let last = await page.evaluate(conversationPosition);
    let turns = 0;
    while (!last.inView.includes(0)) {
      assert.ok(
        ++turns <= 600,
        `after ${turns} turns of the wheel the first message in view is ${last.first}`,
      );
      await page.mouse.wheel(0, kWheelPx);
      await page.evaluate(listSettled);
      const now = await page.evaluate(conversationPosition);
      assert.ok(
        atOrAbove(now, last),
        `turn ${turns} went from ${JSON.stringify(last)} to ${JSON.stringify(now)}`,
      );
      last = now;
    }
    assert.equal(last.scrollTop, 0);
    assert.ok(
      await page.getByText(markerOf(0), { exact: false }).first().isVisible(),
      `${markerOf(0)} is shown`,
    );
    await page.screenshot({
      path: join(kShotDir, "browser-long-chat-first-message.png"),
    });
    // The rows came a page at a time, each below the one read before, down to the first row (and
    // one empty read below it: a full page cannot tell that it holds the first row).
    await until(
      () => reads.at(-1).args.beforeSequence === 0,
      "the read below the first page is seen",
    );
    const befores = reads.slice(1).map((read) => read.args.beforeSequence);
    assert.deepEqual(
      befores,
      Array.from(
        { length: kMessages / kPageRows },
        (_, i) => kMessages - kPageRows * (i + 1),
      ),
    );
    assert.ok(
      reads.every(
        (read) => read.args.limit === kPageRows && read.bytes < 1 << 20,
      ),
    );
  });
});
