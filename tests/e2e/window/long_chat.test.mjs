// A chat of 2 000 stored messages in the real window, driven through WebKitWebDriver: it opens
// with its last rows in view; scrolled to the top again and again, the rows above come a page at a
// time until its first message shows, and the view never jumps on the way (every position lies
// above the one before it); answers past 64 KiB reach the page as bytes fetched once from the
// application's own scheme, whole, and an address fetched again (or never given) answers nothing.
// Needs an X display (run.sh starts Xvfb) and FAKE_SERVER_BINARY.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… SHOT_DIR=/tmp/shots node long_chat.test.mjs
import assert from "node:assert/strict";
import os from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import { accountRoutes } from "../browser/account_script.mjs";
import {
  atOrAbove,
  clickChat,
  conversationPosition,
  fillChats,
  kLongTitle,
  kMessages,
  lastText,
  listSettled,
  makeSchema,
  markerOf,
} from "../browser/long_chat_fixture.mjs";
import {
  invoke,
  kWaitMs,
  saveShownPage,
  withWindow,
} from "./window_harness.mjs";

const shotDir = process.env.SHOT_DIR ?? os.tmpdir();
const kAnswerPath = "/__quenlow/answer/";

describe(
  "a chat of 2 000 stored messages in the real window",
  { timeout: 600_000 },
  () => {
    const window = withWindow(accountRoutes(), {
      // The chats are in the data folder before the program starts on it.
      env: async (home) => {
        await makeSchema(process.env.QUENLOW_BINARY, home.env);
        fillChats(path.join(home.env.QUENLOW_DATA_DIR, "quenlow.db"));
        return {};
      },
      signIn: true,
    });
    const position = () =>
      window.driver.executeScript(`return (${conversationPosition})();`);
    const settled = () =>
      window.driver.executeAsyncScript(
        `(${listSettled})().then(arguments[arguments.length - 1]);`,
      );
    // The answers the page fetched from the application's scheme so far (the page's fetch is
    // watched from the first test on).
    const fetchedAnswers = () =>
      window.driver.executeScript(
        "return window.__fetched.filter((url) => url.includes(arguments[0]));",
        kAnswerPath,
      );

    test("opens with its last rows in view", async () => {
      const { driver } = window;
      await driver.executeScript(
        `const fetchFirst = window.fetch;
       window.__fetched = [];
       window.fetch = (url, options) => (window.__fetched.push(String(url)), fetchFirst(url, options));`,
      );
      await driver.executeAsyncScript(
        `(${clickChat})(arguments[0]).then(arguments[arguments.length - 1]);`,
        kLongTitle,
      );
      await driver.wait(
        async () => (await position())?.inView.includes(kMessages - 1),
        kWaitMs,
      );
      await settled();
      const opened = await position();
      assert.ok(
        opened.bottom <= 2,
        `the view opened ${opened.bottom} px from its bottom`,
      );
      // Its page of rows came as bytes, not as one script string.
      assert.equal((await fetchedAnswers()).length, 1);
      await saveShownPage(
        driver,
        path.join(shotDir, "window-long-chat-opened.png"),
      );
    });

    test("scrolled to the top, the rows above come until the first message shows, without a jump", async () => {
      const { driver } = window;
      let last = await position();
      let pages = 0;
      for (let step = 0; !last.inView.includes(0); step++) {
        assert.ok(
          step < 400,
          `after ${step} scrolls to the top the first message in view is ${last.first}`,
        );
        const height = await driver.executeScript(
          `const list = document.querySelector(".q-chat-messages .q-message-list");
         list.scrollTop = 0;
         return list.scrollHeight;`,
        );
        await settled();
        const now = await position();
        assert.ok(
          atOrAbove(now, last),
          `scroll ${step + 1} went from ${JSON.stringify(last)} to ${JSON.stringify(now)}`,
        );
        const grown = await driver.executeScript(
          `return document.querySelector(".q-chat-messages .q-message-list").scrollHeight > arguments[0];`,
          height,
        );
        if (grown) pages++;
        last = now;
      }
      assert.ok(pages >= 10, `the rows above came in ${pages} steps`);
      assert.equal(last.scrollTop, 0);
      await saveShownPage(
        driver,
        path.join(shotDir, "window-long-chat-first-message.png"),
      );
    });

    test("a long answer reaches the page whole, fetched once from the application's scheme", async () => {
      const { driver } = window;
      const before = await fetchedAnswers();
      const whole = await invoke(driver, "get_chat_messages", { id: "big" });
      assert.equal(whole.err, undefined);
      assert.equal(whole.ok.length, kMessages);
      assert.ok(whole.ok.at(-1).parts.includes(lastText(kMessages)));
      assert.ok(whole.ok[0].parts.includes(markerOf(0)));
      const fetched = (await fetchedAnswers()).filter(
        (name) => !before.includes(name),
      );
      assert.equal(fetched.length, 1);
      assert.ok(
        fetched[0].startsWith(`quenlow-app://localhost${kAnswerPath}`),
        fetched[0],
      );
      // A short answer still comes as its script string.
      assert.deepEqual(
        await invoke(driver, "get_chat_messages", { id: "none" }),
        { ok: [] },
      );
      assert.equal((await fetchedAnswers()).length, before.length + 1);
      // Fetched once, the answer is gone; an address the host never gave names nothing.
      const statuses = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
       Promise.all(arguments[0].map((url) => fetch(url, { cache: "no-store" }).then((r) => r.status, () => "refused")))
         .then(done);`,
        [
          fetched[0],
          `quenlow-app://localhost${kAnswerPath}00000000-0000-4000-8000-000000000000`,
        ],
      );
      assert.deepEqual(statuses, [404, 404]);
    });
  },
);
